; A scroll split in the middle of a line, timed by sprite 0, for the
; console's machine (the nesdev wiki's "PPU scrolling", "PPU OAM"): table 0
; is tile 1 (colour 1 everywhere), table 1 tile 2 (colour 1 in the even
; columns). Each vertical blank sets scroll 0 in table 0 and sprite 0 at
; Y 63, x 128 (lines 64-71, over the background); the main loop waits for
; the NMI, the hit's clearing and the hit (line 64, dot 129), then writes
; fine X 3 and table 1. Rows 0-63
; show table 0; from line 65 table 1 scrolled by 3.
.include "status_common.inc"
status_header

PPUMASK   = $2001
PPUSTATUS = $2002
OAMADDR   = $2003
PPUSCROLL = $2005
PPUADDR   = $2006
PPUDATA   = $2007
OAMDMA    = $4014
OAM       = $0200
NMIS      = $10             ; counted by the NMI

.segment "CODE"
reset:
    status_init
    ldx #0
    stx PPUCTRL
    stx PPUMASK
:   bit PPUSTATUS       ; two vertical blanks: the PPU takes every write
    bpl :-
:   bit PPUSTATUS
    bpl :-

    lda #$20
    ldx #1
    jsr fill_table
    lda #$24
    ldx #2
    jsr fill_table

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

    ldx #0              ; sprite 0, the rest below the picture
    lda #$F0
:   sta OAM, x
    inx
    bne :-
    lda #63
    sta OAM
    lda #1
    sta OAM + 1
    lda #0
    sta OAM + 2
    lda #128
    sta OAM + 3

    lda #0
    sta NMIS
    lda #$80            ; NMI on, table 0
    sta PPUCTRL
main:
    lda NMIS            ; no $2002 read near the vertical blank's flag,
:   cmp NMIS            ; which could take the NMI away: the NMI first
    beq :-
:   bit PPUSTATUS       ; the hit of the frame before cleared
    bvs :-
:   bit PPUSTATUS       ; this frame's
    bvc :-
    lda #3
    sta PPUSCROLL
    lda #$81
    sta PPUCTRL
    jmp main

nmi:
    pha
    inc NMIS
    lda #0
    sta OAMADDR
    lda #>OAM
    sta OAMDMA
    lda #0
    sta PPUSCROLL
    sta PPUSCROLL
    lda #$80
    sta PPUCTRL
    lda #$1E
    sta PPUMASK
    pla
irq:
    rti

; The name table at A * 256 all tile X, its attributes 0.
fill_table:
    sta PPUADDR
    lda #0
    sta PPUADDR
    ldy #0
:   txa                 ; 960 tile bytes: 3 x 256 + 192
    sta PPUDATA
    sta PPUDATA
    sta PPUDATA
    iny
    bne :-
    ldy #192
:   stx PPUDATA
    dey
    bne :-
    lda #0
    ldy #64
:   sta PPUDATA
    dey
    bne :-
    rts

palette:
    .byte $0F, $21, $00, $00, $0F, $00, $00, $00, $0F, $00, $00, $00, $0F, $00, $00, $00
    .byte $0F, $16, $00, $00, $0F, $00, $00, $00, $0F, $00, $00, $00, $0F, $00, $00, $00

.segment "VECTORS"
    .word nmi, reset, irq

.segment "CHARS"
    .res 16, $00                ; tile 0: transparent
    .res 8, $FF                 ; tile 1: colour 1 everywhere
    .res 8, $00
    .res 8, $AA                 ; tile 2: colour 1 in the even columns
    .res 8, $00
