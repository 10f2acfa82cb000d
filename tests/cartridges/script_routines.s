; Routines for the test scripts, linked with ld65's debug file: add_bonus
; calls bonus twice through JSR, so that a stub can stand in for it;
; wait_tick returns once an NMI has counted a tick. The main loop only
; waits, with NMI off.

.segment "HEADER"
    .byte "NES", $1A, 2, 1, $01, $00
    .res 8, 0

.segment "ZEROPAGE"
score:  .res 1
ticks:  .res 1

.segment "CODE"
reset:
    sei
    cld
    ldx #$FF
    txs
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
irq:
    rti

.segment "VECTORS"
    .word nmi, reset, irq
