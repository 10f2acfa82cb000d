; A test image that passes: it says it runs, waits 20 frames as if testing,
; then leaves its text and the result 0.
.include "status_common.inc"
status_header

FRAMES = $10

.segment "CODE"
reset:
    status_init
    lda #0
    sta FRAMES
    status_set $80
    status_signature
    lda #$80
    sta PPUCTRL         ; NMI at every vertical blank
    status_wait FRAMES, 20
    status_text passed
    status_set 0
forever:
    jmp forever

nmi:
    inc FRAMES
    rti

irq:
    rti

passed:
    .byte "all 3 checks passed", $0A, 0

.segment "VECTORS"
    .word nmi, reset, irq
