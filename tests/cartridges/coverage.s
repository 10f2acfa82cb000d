; A cartridge linked with ld65's debug file, for --coverage: one pass of a
; routine whose lines run a number of times that follows from the source (a
; loop of 5, a branch taken once, a line never reached, macros and a
; .repeat), then the CPU stops at an unknown opcode, so that no line runs
; again however many frames follow. Holding A on controller 1 takes one
; more path. NMI stays off.

JOYPAD1 = $4016

.macro add_twice amount
    adc #amount
    adc #amount
.endmacro

.segment "HEADER"
    .byte "NES", $1A, 2, 1, $01, $00
    .res 8, 0

.segment "ZEROPAGE"
hits:   .res 1
total:  .res 1

.segment "CODE"
reset:
    sei
    cld
    lda #0
    sta hits
    ldx #5              ; the loop's length
loop:
    clc                 ; cpx leaves the carry set
    adc #3
    cpx #3
    bne next            ; not taken when X is 3
    inc hits
next:
    dex
    bne loop
    sta total
    cmp #15
    beq summed          ; taken in the only pass
    lda #$EE
    sta total
summed:
    lda #1
    sta JOYPAD1
    lda #0
    sta JOYPAD1
    lda JOYPAD1
    and #1
    beq no_a
    add_twice 1
no_a:
    add_twice 2
    .repeat 3
    nop
    .endrepeat
    jsr double
    jsr double
stop:
    .byte $02           ; an unknown opcode: the CPU stops here

double:
    asl total
    rts

table:
    .byte 1, 2, 3
    .word reset

.segment "VECTORS"
    .word reset, reset, reset
