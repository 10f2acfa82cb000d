; A test image that hangs: after three frames it runs into $02, an opcode
; the CPU does not know, at $8000. Its NMI handler keeps running and returns
; there every frame.
.include "status_common.inc"
status_header

FRAMES = $10

.segment "CODE"
stuck:
    .byte $02
reset:
    status_init
    lda #0
    sta FRAMES
    status_set $80
    status_signature
    status_text running
    lda #$80
    sta PPUCTRL
    status_wait FRAMES, 3
    jmp stuck

nmi:
    inc FRAMES
    rti

irq:
    rti

running:
    .byte "checking the timer", 0

.segment "VECTORS"
    .word nmi, reset, irq
