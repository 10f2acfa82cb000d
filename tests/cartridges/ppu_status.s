; Register reads the test checks in RAM.
; $0300-$0307: $2007 reads. $2000-$2002 hold $11 $22 $33, the backdrop is
;   written as $30 through $3F10, $3F04 as $05. Read from $2000 three times,
;   then $3F00, $3F08 and $3F04 (not delayed), then $2000 twice.
; $0310-$0316: $2002 reads across frames 1 and 2 (see below).
; $0320: NMI count; the interrupt is enabled in frame 2's visible run.

.include "ppu_common.inc"

.segment "CODE"

reset:
    cpu_start

    ppu_addr $2000
    lda #$11
    sta PPUDATA
    lda #$22
    sta PPUDATA
    lda #$33
    sta PPUDATA
    ppu_addr $3F10
    lda #$30
    sta PPUDATA
    ppu_addr $3F04
    lda #$05
    sta PPUDATA

    ppu_addr $2000
    lda PPUDATA
    sta $0300
    lda PPUDATA
    sta $0301
    lda PPUDATA
    sta $0302
    ppu_addr $3F00
    lda PPUDATA
    sta $0303
    ppu_addr $3F08
    lda PPUDATA
    sta $0304
    ppu_addr $3F04
    lda PPUDATA
    sta $0305
    ppu_addr $2000
    lda PPUDATA
    sta $0306
    lda PPUDATA
    sta $0307

    lda PPUSTATUS           ; frame 1, early in the visible run
    sta $0310
:   lda PPUSTATUS           ; polled through the visible run into the vertical blank
    bpl :-
    sta $0311
    lda PPUSTATUS           ; again in the vertical blank
    sta $0312
:   lda PPUSTATUS           ; until frame 2's visible run
    bmi :-
    sta $0313
    lda #$C0                ; the status is writable
    sta PPUSTATUS
    lda PPUSTATUS
    sta $0314
    lda PPUSTATUS
    sta $0315
    lda #$40
    sta PPUSTATUS
    lda PPUSTATUS
    sta $0316
    lda #0
    sta PPUSTATUS

    lda #$80
    sta PPUCTRL
hang:
    jmp hang

nmi:
    inc $0320
irq:
    rti

.segment "VECTORS"
    .word nmi, reset, irq
