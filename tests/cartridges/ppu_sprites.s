; Sprites over a mostly blank background. Background tiles of table 0:
; solid colour 1 at row 10, columns 10 and 14, and at row 5, columns 0 and 1;
; the half-blank tile at row 10, column 22. OAM comes by DMA from page 2
; with the OAM address at $80 beforehand. The scenario byte picks:
;   0  8 x 8 sprites from table 1, everything shown ($2000 = $08, $2001 = $1E)
;   1  the same with the left-most columns hidden ($2001 = $18)
;   2  8 x 16 sprites, $2000 bit 3 set but playing no part ($2000 = $28)
; Rendering starts in the vertical blank of frame 1; frame 2 on shows it.

.include "ppu_common.inc"

.segment "CODE"

reset:
    cpu_start

    jsr load_palette
    fill_tables 0, 0
    ppu_addr $2000 + 10 * 32 + 10
    lda #2
    sta PPUDATA
    ppu_addr $2000 + 10 * 32 + 14
    lda #2
    sta PPUDATA
    ppu_addr $2000 + 5 * 32 + 0
    lda #2
    sta PPUDATA
    sta PPUDATA
    ppu_addr $2000 + 10 * 32 + 22
    lda #5
    sta PPUDATA

    ldx #0
    lda scenario
    cmp #2
    beq tall
:   lda oamSmall, x
    sta $0200, x
    inx
    bne :-
    beq dma
tall:
:   lda oamTall, x
    sta $0200, x
    inx
    bne :-
dma:
    lda #$80
    sta OAMADDR
    lda #$02
    sta OAMDMA

    jsr wait_vblank
    ldx scenario
    lda controls, x
    sta PPUCTRL
    lda masks, x
    sta PPUMASK
hang:
    jmp hang

nmi:
irq:
    rti

.segment "RODATA"
controls:
    .byte $08, $08, $28
masks:
    .byte $1E, $18, $1E

; Y, tile, attributes, X
oamSmall:
    .byte $FF, $FF, $FF, $FF    ; 0 hidden
    .byte 79, $10, $00, 80      ; 1 front, over background
    .byte 79, $10, $20, 112     ; 2 behind, under background
    .byte 79, $10, $21, 144     ; 3 behind, over the backdrop
    .byte 79, $10, $22, 176     ; 4 behind, under the half-blank tile
    .byte 119, $12, $40, 40     ; 5 flipped horizontally: its one column at X + 7
    .byte 139, $11, $00, 60     ; 6 covered by entry 10
    .byte $FF, $FF, $FF, $FF
    .byte $FF, $FF, $FF, $FF
    .byte $FF, $FF, $FF, $FF
    .byte 139, $13, $03, 60     ; 10
    .byte 232, $10, $01, 250    ; 11 bottom-right corner, cut
    .byte 233, $10, $00, 100    ; 12 too low: not drawn
    .byte 0, $10, $02, 200      ; 13 lines 1 to 8
    .byte 59, $11, $00, 0       ; 14 columns 0-7
    .byte 69, $11, $00, 1       ; 15 columns 1-8
    .byte 79, $11, $00, 2       ; 16 columns 2-9
    .res 256 - (* - oamSmall), $FF

oamTall:
    .byte $FF, $FF, $FF, $FF    ; 0 hidden
    .byte 49, 7, $00, 30        ; 1 upright
    .byte 49, 7, $81, 60        ; 2 flipped vertically
    .byte $F8, 7, $02, 90       ; 3 top half hidden, bottom half at the top
    .res 256 - (* - oamTall), $FF

.segment "VECTORS"
    .word nmi, reset, irq
