; Sprite-0 hit and the overflow flag as the CPU sees them (the nesdev wiki's
; "PPU OAM", "PPU sprite evaluation"). Each case draws one frame over a
; background of opaque tiles and reads $2002 in the next vertical blank.
; Result bits, set where the console's behaviour was not seen: 0 sprite 0
; over the background hits, 1 not where its only opaque pixel is at x 255,
; 2 not in the clipped left columns, 3 nine sprites on a line set the
; overflow flag, 4 eight do not, 5 the hit comes at sprite 0's line (line
; 101): clear early in the frame (about line 12), set by about line 158.
.include "machine_common.inc"
status_header

PPUSCROLL = $2005
OAM       = $0200

.segment "CODE"
reset:
    machine_start
    wait_ppu_ready

    ppu_address $2000   ; table 0 and its attributes: tile 1, opaque
    lda #1
    ldx #0
    ldy #4
fill:
    sta PPUDATA
    inx
    bne fill
    dey
    bne fill
    lda #0
    sta PPUCTRL
    sta PPUSCROLL
    sta PPUSCROLL

    jsr clear_oam       ; sprite 0 at x 40 on lines 101-108
    lda #40
    jsr sprite0
    lda #$1E
    jsr draw_frame
    and #$40
    cmp #$40
    expect_equal 0

    jsr clear_oam       ; tile 2: only its right column, at x 255
    lda #248
    jsr sprite0
    lda #2
    sta OAM + 1
    lda #$1E
    jsr draw_frame
    and #$40
    expect_equal 1

    jsr clear_oam       ; at x 0 with both left columns clipped
    lda #0
    jsr sprite0
    lda #$18
    jsr draw_frame
    and #$40
    expect_equal 2

    lda #9
    jsr line_of
    lda #$18
    jsr draw_frame
    and #$20
    cmp #$20
    expect_equal 3

    lda #8
    jsr line_of
    lda #$18
    jsr draw_frame
    and #$20
    expect_equal 4

    jsr clear_oam       ; the next frame, drawn as this one, read twice
    lda #40
    jsr sprite0
    lda #$1E
    jsr draw_frame
    lda #$1E
    sta PPUMASK
    ldy #3
    jsr delay
    lda PPUSTATUS
    and #$40
    sta $10
    ldy #13
    jsr delay
    lda PPUSTATUS
    and #$40
    eor #$40
    ora $10
    expect_equal 5
    lda #0
    sta PPUMASK

    machine_finish text

; OAM's copy all below the picture.
clear_oam:
    ldx #0
    lda #$F0
:   sta OAM, x
    inx
    bne :-
    rts

; Sprite 0 at Y 100 (lines 101-108), tile 1, x in A.
sprite0:
    sta OAM + 3
    lda #100
    sta OAM
    lda #1
    sta OAM + 1
    lda #0
    sta OAM + 2
    rts

; A sprites at Y 100, 16 pixels apart.
line_of:
    tay
    jsr clear_oam
    ldx #0
:   lda #100
    sta OAM, x
    lda #1
    sta OAM + 1, x
    txa
    asl a
    asl a
    sta OAM + 3, x
    inx
    inx
    inx
    inx
    dey
    bne :-
    rts

; One frame drawn with the mask in A and the OAM copy: the sprites sent and
; the mask set in a vertical blank, $2002 read in the next (A), rendering
; off again.
draw_frame:
    pha
:   bit PPUSTATUS
    bpl :-
    lda #0
    sta OAMADDR
    lda #>OAM
    sta OAMDMA
    pla
    sta PPUMASK
:   bit PPUSTATUS
    bpl :-
    lda PPUSTATUS
    tax
    lda #0
    sta PPUMASK
    txa
    rts

; Y rounds of 1,280 cycles.
delay:
    ldx #0
:   dex
    bne :-
    dey
    bne delay
    rts

nmi:
irq:
    rti

text:
    .byte "bits: 1 sprite-0 hit, 2 none at x 255, 4 none in the clipped columns, 8 overflow with nine, 16 none with eight, 32 the hit at its line", $0A, 0

.segment "VECTORS"
    .word nmi, reset, irq

.segment "CHARS"
    .res 16, $00                ; tile 0: transparent
    .res 8, $FF                 ; tile 1: colour 1 everywhere
    .res 8, $00
    .res 8, $01                 ; tile 2: colour 1 in its right column
    .res 8, $00
