; A test image that asks for a reset and passes after it. The first start
; marks $6010, counts the frames from its request in $6011 (RAM outlives the
; reset) and writes $81; the start after the reset finds the mark and passes
; when at least 6 frames (100 ms) went by before the reset came.
.include "status_common.inc"
status_header

MARK    = $6010
WAITED  = $6011
MARKED  = $A5

.segment "CODE"
reset:
    status_init
    lda MARK
    cmp #MARKED
    beq after_reset
    status_set $80
    status_signature
    lda #MARKED
    sta MARK
    lda #0
    sta WAITED
    status_set $81
    lda #$80
    sta PPUCTRL         ; the NMI counts the frames waited
forever:
    jmp forever

after_reset:
    ; The NMI stays off: WAITED holds what the first start counted.
    status_set $80
    lda WAITED
    cmp #6
    bcc too_soon
    status_text passed
    status_set 0
    jmp forever
too_soon:
    status_text soon
    status_set 1
    jmp forever

nmi:
    inc WAITED
    rti

irq:
    rti

passed:
    .byte "passed after a reset", $0A, 0
soon:
    .byte "the reset came too soon", $0A, 0

.segment "VECTORS"
    .word nmi, reset, irq
