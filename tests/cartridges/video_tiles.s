; A still picture for the frame tool: a light blue backdrop, two background
; tiles at row 10, columns 10 and 11, and one grey sprite at lines 100-107,
; columns 40-47. While A is held on controller 1 the next frame's backdrop
; turns green.

.segment "HEADER"
    .byte "NES", $1A, 2, 1, $01, $00
    .res 8, 0

PPUCTRL   = $2000
PPUMASK   = $2001
PPUADDR   = $2006
PPUDATA   = $2007
OAMDMA    = $4014
JOYPAD1   = $4016

BLUE  = $21
GREEN = $1A

.segment "CODE"

reset:
    sei
    cld
    ldx #$FF
    txs
    lda #0
    sta PPUCTRL
    sta PPUMASK

    ; palette: all 32 bytes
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

    ; name table 0 and its attributes: all tile 0 (blank), group 0
    lda #$20
    sta PPUADDR
    lda #$00
    sta PPUADDR
    ldy #4
    ldx #0
:   sta PPUDATA
    inx
    bne :-
    dey
    bne :-

    ; row 10, columns 10 and 11: $2000 + 10 * 32 + 10 = $214A
    lda #$21
    sta PPUADDR
    lda #$4A
    sta PPUADDR
    lda #1
    sta PPUDATA
    lda #2
    sta PPUDATA

    ; sprites: all hidden below the picture, then sprite 0
    lda #$F0
    ldx #0
:   sta $0200, x
    inx
    bne :-
    lda #99         ; Y: lines 100-107
    sta $0200
    lda #2          ; tile
    sta $0201
    lda #1          ; palette group 1
    sta $0202
    lda #40         ; X
    sta $0203
    lda #$02
    sta OAMDMA

    lda #$1E        ; background and sprites, left columns too
    sta PPUMASK
    lda #$80        ; interrupt at the vertical blank
    sta PPUCTRL
forever:
    jmp forever

nmi:
    pha
    lda #1
    sta JOYPAD1
    lda #0
    sta JOYPAD1
    lda JOYPAD1     ; first read: A
    and #$01
    tax
    lda #$3F
    sta PPUADDR
    lda #$00
    sta PPUADDR
    lda backdrops, x
    sta PPUDATA
    pla
irq:
    rti

.segment "RODATA"
backdrops:
    .byte BLUE, GREEN
palette:
    .byte BLUE, $16, $1A, $30,  BLUE, $0F, $0F, $0F,  BLUE, $0F, $0F, $0F,  BLUE, $0F, $0F, $0F
    .byte BLUE, $27, $27, $27,  BLUE, $2D, $2D, $2D,  BLUE, $0F, $0F, $0F,  BLUE, $0F, $0F, $0F

.segment "VECTORS"
    .word nmi, reset, irq

.segment "CHARS"
    .res 16, 0                  ; tile 0: blank
    .res 8, $FF                 ; tile 1: every pixel 1
    .res 8, $00
    .res 8, $FF                 ; tile 2: every pixel 3
    .res 8, $FF
