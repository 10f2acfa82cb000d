; Background pictures. Table 0 is full of marker tiles with two attribute
; bytes set ($E4 at $23C0, $4E at $23C9) and one blank tile at row 5,
; column 5; table 1 is full of solid colour 3. The scenario byte picks:
;   0  no scroll, left-most background shown ($2001 = $0A)
;   1  no scroll, left-most background hidden ($2001 = $08)
;   2  scroll 3, 8 set in the vertical blank, left-most shown
; Rendering starts in the vertical blank of frame 1; frame 2 on shows it.

.include "ppu_common.inc"

.segment "CODE"

reset:
    cpu_start

    jsr load_palette
    fill_tables 1, 4
    ppu_addr $23C0
    lda #$E4
    sta PPUDATA
    ppu_addr $23C9
    lda #$4E
    sta PPUDATA
    ppu_addr $20A5
    lda #0
    sta PPUDATA

    jsr wait_vblank
    lda scenario
    cmp #2
    bne :+
    lda #3
    sta PPUSCROLL
    lda #8
    sta PPUSCROLL
:   ldx scenario
    lda masks, x
    sta PPUMASK
hang:
    jmp hang

nmi:
irq:
    rti

.segment "RODATA"
masks:
    .byte $0A, $08, $0A

.segment "VECTORS"
    .word nmi, reset, irq
