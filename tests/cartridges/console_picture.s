; Pictures of the console's PPU for the console's machine (the nesdev wiki's
; "PPU rendering", "PPU scrolling", "PPU palettes", "PPU OAM", "PPU sprite
; evaluation", "PPU registers"), one scenario per run, chosen by the byte at
; $F0 before the start. Table 0 is tile 1 (colour 1 everywhere); table 1's
; row 0 tile 2 (colour 1 in the even columns), its other rows tile 1. The
; palette: backdrop $0F, colour 1 $21, colour 2 $11; sprites' colour 1 $16.
;   0  sprite 0 at Y 99 times a change at line 100: rendering off, $3F00
;      and $3F01 written, so that v points at $3F02 for the rest of the frame
;   1  sprite 0 times $2006 writes of $0400 at line 100: from line 101 the
;      rows come from table 1, its row 0 from fine Y 1 on
;   2  nine sprites on line 150 (x 0, 16, ... 128) and eight on line 180
;   3  8 x 16 sprites: tile $03 (the pair $02/$03 at $1000) at x 40, and
;      flipped vertically at x 60, lines 100-115
;   4  the left columns masked: a sprite at x 0, line 100, mask $18
;   5  greyscale and green emphasis, mask $5F
.include "console_common.inc"
status_header

SCENARIO  = $F0

.segment "CODE"
reset:
    console_start

    lda #$24            ; table 1: row 0 tile 2, the rest tile 1 (its last
    jsr address         ; 32 bytes run on into $2800, table 0's mirror)
    ldx #2
    ldy #32
:   stx PPUDATA
    dey
    bne :-
    ldx #1
    jsr fill_rows
    lda #$27            ; its attributes, which the run reached as tiles
    sta PPUADDR
    lda #$C0
    sta PPUADDR
    lda #0
    ldy #64
:   sta PPUDATA
    dey
    bne :-
    lda #$20            ; then table 0: tile 1
    jsr address
    ldx #1
    jsr fill_rows

    ldx #0              ; OAM: the scenario's first entries, the rest hidden
    lda #$F0
:   sta OAM, x
    inx
    bne :-
    lda SCENARIO
    asl a
    tax
    lda sprites, x
    sta $00
    lda sprites + 1, x
    sta $01
    ldy #0
:   lda ($00), y
    cmp #$FF
    beq :+
    sta OAM, y
    iny
    bne :-
:
    ldx SCENARIO
    lda masks, x
    sta $12
    lda controls, x
    sta $13

    lda #0
    sta NMIS
    lda #$80
    sta PPUCTRL
main:
    lda NMIS            ; no $2002 read near the vertical blank's flag
:   cmp NMIS
    beq :-
    lda SCENARIO
    cmp #2
    bcs main            ; nothing timed in the others
:   bit PPUSTATUS       ; the frame before's hit cleared, then this one's
    bvs :-
:   bit PPUSTATUS
    bvc :-
    lda SCENARIO
    bne address_split
    lda #0
    sta PPUMASK
    lda #$3F
    sta PPUADDR
    lda #$00
    sta PPUADDR
    lda #$16
    sta PPUDATA
    lda #$2A
    sta PPUDATA
    jmp main
address_split:
    lda #$04
    sta PPUADDR
    lda #$00
    sta PPUADDR
    jmp main

nmi:
    pha
    txa
    pha
    inc NMIS
    lda #0
    sta OAMADDR
    lda #>OAM
    sta OAMDMA
    jsr load_palette    ; every frame: scenario 0 changes it
    lda #0
    sta PPUSCROLL
    sta PPUSCROLL
    lda $13
    sta PPUCTRL
    lda $12
    sta PPUMASK
    pla
    tax
    pla
irq:
    rti

console_routines

masks:    .byte $1E, $1E, $1E, $1E, $18, $5F
controls: .byte $80, $80, $80, $A0, $80, $80
sprites:  .word timer, timer, lines, tall, left, none
timer:    .byte 99, 1, 0, 128, $FF
lines:    .byte 149, 1, 0, 0, 149, 1, 0, 16, 149, 1, 0, 32, 149, 1, 0, 48, 149, 1, 0, 64
          .byte 149, 1, 0, 80, 149, 1, 0, 96, 149, 1, 0, 112, 149, 1, 0, 128
          .byte 179, 1, 0, 0, 179, 1, 0, 16, 179, 1, 0, 32, 179, 1, 0, 48, 179, 1, 0, 64
          .byte 179, 1, 0, 80, 179, 1, 0, 96, 179, 1, 0, 112, $FF
tall:     .byte 99, 3, 0, 40, 99, 3, $80, 60, $FF
left:     .byte 99, 1, 0, 0, $FF
none:     .byte $FF

palette:
    .byte $0F, $21, $11, $00, $0F, $00, $00, $00, $0F, $00, $00, $00, $0F, $00, $00, $00
    .byte $0F, $16, $2A, $00, $0F, $00, $00, $00, $0F, $00, $00, $00, $0F, $00, $00, $00

.segment "VECTORS"
    .word nmi, reset, irq

.segment "CHARS"
    console_tiles
    .res $1000 - 48, $00
    .res 32, $00                ; table 1, tiles 0 and 1
    .res 8, $FF                 ; tile 2: colour 1
    .res 8, $00
    .res 8, $00                 ; tile 3: colour 2
    .res 8, $FF
