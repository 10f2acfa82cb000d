; A scroll split in the middle of a line, timed by sprite 0, for the
; console's machine (the nesdev wiki's "PPU scrolling", "PPU OAM"): table 0
; is tile 1 (colour 1 everywhere), table 1 tile 2 (colour 1 in the even
; columns). Each vertical blank sets scroll 0 in table 0 and sprite 0 at
; Y 63, x 128 (lines 64-71, over the background); the main loop waits for
; the NMI, the hit's clearing and the hit (line 64, dot 129), then writes
; fine X 3 and table 1. Rows 0-63
; show table 0; from line 65 table 1 scrolled by 3.
.include "console_common.inc"
status_header

.segment "CODE"
reset:
    console_start

    lda #$20
    jsr address
    ldx #1
    jsr fill_rows
    lda #$24
    jsr address
    ldx #2
    jsr fill_rows

    jsr load_palette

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

console_routines

palette:
    .byte $0F, $21, $00, $00, $0F, $00, $00, $00, $0F, $00, $00, $00, $0F, $00, $00, $00
    .byte $0F, $16, $00, $00, $0F, $00, $00, $00, $0F, $00, $00, $00, $0F, $00, $00, $00

.segment "VECTORS"
    .word nmi, reset, irq

.segment "CHARS"
    console_tiles
