; Controller 1 read in every vertical blank once the console's PPU takes
; $2000 writes (the nesdev wiki's "Standard controller", "Controller
; reading"): $10 holds the eight buttons, A in bit 7 and Right in bit 0,
; and $11 the first read of $4016 as it came, bits 5-7 open bus on the
; console. No result: a test reads the bytes back.
.include "machine_common.inc"
status_header

BUTTONS = $10
FIRST   = $11
JOYPAD1 = $4016

.segment "CODE"
reset:
    status_init
    wait_ppu_ready
    lda #$80
    sta PPUCTRL
idle:
    jmp idle

nmi:
    lda #1
    sta JOYPAD1
    lda #0
    sta JOYPAD1
    lda JOYPAD1
    sta FIRST
    lsr a
    rol BUTTONS
    ldx #7
next:
    lda JOYPAD1
    lsr a
    rol BUTTONS
    dex
    bne next
irq:
    rti

.segment "VECTORS"
    .word nmi, reset, irq
