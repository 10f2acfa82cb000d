; A busy frame for the frame benchmark: both name tables full of opaque
; tiles with mixed attributes, 64 sprites (a quarter of them behind the
; background, some flipped) copied to OAM by DMA in every vertical blank, the
; scroll set in the vertical blank and changed once near line 120, and a CPU
; that moves the sprites and spins for the rest of the visible budget.

.segment "HEADER"
    .byte "NES", $1A, 2, 1, $01, $00
    .res 8, 0

PPUCTRL   = $2000
PPUMASK   = $2001
PPUSCROLL = $2005
PPUADDR   = $2006
PPUDATA   = $2007
OAMDMA    = $4014

sprites   = $0200

.segment "ZEROPAGE"
frameReady: .res 1
frameCount: .res 1

.segment "CODE"

reset:
    sei
    cld
    ldx #$FF
    txs
    lda #0
    sta PPUCTRL
    sta PPUMASK
    sta frameReady
    sta frameCount

    lda #$3F
    sta PPUADDR
    lda #$00
    sta PPUADDR
    ldx #0
:   lda palette, x
    sta PPUDATA
    inx
    cpx #32
    bne :-

    ; $2000-$27FF: tiles 1-16 in a running pattern
    lda #$20
    sta PPUADDR
    lda #$00
    sta PPUADDR
    ldy #8
    ldx #0
:   txa
    and #$0F
    clc
    adc #1
    sta PPUDATA
    inx
    bne :-
    dey
    bne :-

    ; both attribute tables: every palette group
    ldy #$23
    jsr attributes
    ldy #$27
    jsr attributes

    ldx #0
:   lda spriteTable, x
    sta sprites, x
    inx
    bne :-

    lda #$1E
    sta PPUMASK
    lda #$80
    sta PPUCTRL

main:
    lda frameReady
    beq main
    lda #0
    sta frameReady
    inc frameCount

    ; move every sprite one column right
    ldx #0
:   inc sprites + 3, x
    inx
    inx
    inx
    inx
    bne :-

    ; wait into the visible part, to about line 120
    ldx #13
:   ldy #0
:   dey
    bne :-
    dex
    bne :--

    lda frameCount
    sta PPUSCROLL
    lda #0
    sta PPUSCROLL
    jmp main

attributes:
    sty PPUADDR
    lda #$C0
    sta PPUADDR
    ldx #64
:   lda #$E4
    sta PPUDATA
    lda #$1B
    sta PPUDATA
    dex
    dex
    bne :-
    rts

nmi:
    pha
    lda #$02
    sta OAMDMA
    lda #0
    sta PPUSCROLL
    sta PPUSCROLL
    lda #1
    sta frameReady
    pla
irq:
    rti

.segment "RODATA"
palette:
    .byte $0F, $16, $1A, $30,  $0F, $01, $21, $31,  $0F, $06, $27, $37,  $0F, $09, $29, $39
    .byte $0F, $14, $24, $34,  $0F, $12, $22, $32,  $0F, $18, $28, $38,  $0F, $1C, $2C, $3C

; Y, tile, attributes, X for 64 sprites spread over the picture.
spriteTable:
.repeat 64, i
    .byte (i * 37) .mod 216 + 8, (i .mod 16) + 1, (i .mod 4) | ((i .mod 4 = 0) * $20) | ((i .mod 3 = 1) * $40) | ((i .mod 5 = 2) * $80), (i * 53) .mod 256
.endrepeat

.segment "VECTORS"
    .word nmi, reset, irq

.segment "CHARS"
    .res 16, 0
.repeat 16, t
  .repeat 8, r
    .byte <(($F0 >> (r .mod 4)) | t | 1)
  .endrepeat
  .repeat 8, r
    .byte <(($0F << (r .mod 4)) | (t * 16) | $80)
  .endrepeat
.endrepeat
