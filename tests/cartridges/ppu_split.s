; A scroll split in the middle of frame 2. Table 0 is full of marker tiles,
; table 1 of solid colour 3, the background is on from the start. In frame
; 2's visible run, near line 76, the game writes $2005 = 4 and then 0: tile
; rows 0 and 1 are drawn at once without scroll, the rest of the frame with
; scroll 4. Nothing is written afterwards.

.include "ppu_common.inc"

.segment "CODE"

reset:
    cpu_start

    jsr load_palette
    fill_tables 1, 4
    lda #$0A
    sta PPUMASK

    jsr wait_vblank
:   bit PPUSTATUS           ; until frame 2's visible run begins
    bmi :-

    ; about 8700 cycles: line 75 or 76 of 115 cycles
    ldy #6
    ldx #0
:   dex
    bne :-
    dey
    bne :-
    ldx #200
:   dex
    bne :-

    lda #4
    sta PPUSCROLL
    lda #0
    sta PPUSCROLL
hang:
    jmp hang

nmi:
irq:
    rti

.segment "VECTORS"
    .word nmi, reset, irq
