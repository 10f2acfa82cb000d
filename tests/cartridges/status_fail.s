; A test image that fails with a text. Before it writes the signature it
; leaves 0 at $6000 for ten frames: without the signature that is no result,
; so the tool must not take it for a pass.
.include "status_common.inc"
status_header

FRAMES = $10

.segment "CODE"
reset:
    status_init
    lda #0
    sta FRAMES
    status_set 0
    lda #$80
    sta PPUCTRL
    status_wait FRAMES, 10
    status_set $80
    status_signature
    status_wait FRAMES, 15
    status_text failed
    status_set 2
forever:
    jmp forever

nmi:
    inc FRAMES
    rti

irq:
    rti

failed:
    .byte "check 2 failed: sprite 0 hit came too early", $0A, 0

.segment "VECTORS"
    .word nmi, reset, irq
