; Records what both controllers hold in every frame: the NMI handler reads
; the ports and keeps port 1's buttons at $0300 + frame and port 2's at
; $0400 + frame, A in bit 7 down to Right in bit 0; $10 counts the frames.
.include "status_common.inc"
status_header

FRAMES  = $10
PAD1    = $11
PAD2    = $12
JOYPAD1 = $4016
JOYPAD2 = $4017

.segment "CODE"
reset:
    status_init
    lda #0
    sta FRAMES
    lda #$80
    sta PPUCTRL
forever:
    jmp forever

nmi:
    inc FRAMES
    lda #1
    sta JOYPAD1
    lda #0
    sta JOYPAD1
    ldx #8
read:
    lda JOYPAD1
    lsr a
    rol PAD1
    lda JOYPAD2
    lsr a
    rol PAD2
    dex
    bne read
    ldx FRAMES
    lda PAD1
    sta $0300, x
    lda PAD2
    sta $0400, x
    rti

irq:
    rti

.segment "VECTORS"
    .word nmi, reset, irq
