; Routines for the test scripts, linked with ld65's debug file: add_bonus
; calls bonus twice through JSR, so that a stub can stand in for it;
; wait_tick returns once an NMI has counted a tick. The main loop only
; waits; each frame's NMI counts a tick and calls on_nmi, which a stub can
; stand in for while frames run.

.segment "HEADER"
    .byte "NES", $1A, 2, 1, $01, $00
    .res 8, 0

.segment "ZEROPAGE"
score:  .res 1
ticks:  .res 1
seen:   .res 1

.segment "CODE"
reset:
    sei
    cld
    ldx #$FF
    txs
    lda #$80
    sta $2000
forever:
    jmp forever

; score += bonus, twice
add_bonus:
    jsr bonus
    clc
    adc score
    sta score
    jsr bonus
    clc
    adc score
    sta score
    rts

bonus:
    lda #7
    rts

wait_tick:
    lda ticks
@wait:
    cmp ticks
    beq @wait
    rts

nmi:
    inc ticks
    jsr on_nmi
irq:
    rti

on_nmi:
    inc seen
    rts

.segment "VECTORS"
    .word nmi, reset, irq
