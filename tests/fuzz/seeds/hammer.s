; A seed for the cartridge fuzzer: writes pseudo-random values to random
; picture-processor registers, now and then a sprite DMA from a random page,
; a controller strobe and read and a sound-register write, both in the
; visible run and in the vertical-blank interrupt. Mutating its few bytes of
; code reaches every register with every value.

.segment "HEADER"
    .byte "NES", $1A, 1, 1, $00, $00
    .res 8, 0

.segment "ZEROPAGE"
seed: .res 2

.segment "CODE"

reset:
    sei
    cld
    ldx #$FF
    txs
    lda #$A5
    sta seed
    sta seed + 1
    lda #$80                ; vertical-blank interrupt on
    sta $2000
    lda #$1E                ; background and sprites shown
    sta $2001
main:
    jsr hammer
    jmp main

; One register write, and one time in sixteen the rest.
hammer:
    jsr random
    and #$07
    tax
    jsr random
    sta $2000, x
    jsr random
    cmp #$F0
    bcc done
    jsr random
    sta $4014
    lda #1
    sta $4016
    lda #0
    sta $4016
    lda $4016
    lda $4017
    jsr random
    and #$0F
    tax
    jsr random
    sta $4000, x
done:
    rts

; A 16-bit linear feedback shift register; eight steps give the next byte in A.
random:
    ldy #8
    lda seed
:   asl
    rol seed + 1
    bcc :+
    eor #$39
:   dey
    bne :--
    sta seed
    rts

nmi:
    pha
    txa
    pha
    tya
    pha
    jsr hammer
    jsr hammer
    pla
    tay
    pla
    tax
    pla
irq:
    rti

.segment "VECTORS"
    .word nmi, reset, irq

.segment "CHARS"
    .repeat $2000, i
    .byte (i * 37 + i / 256) & $FF
    .endrepeat
