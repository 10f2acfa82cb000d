; The console PPU's address registers and palette as the CPU sees them (the
; nesdev wiki's "PPU scrolling": v, t, x and one write toggle w; "PPU
; registers" and "PPU palettes"). Result bits, set where the console's
; behaviour was not seen: 0 $2005 and $2006 share the toggle, 1 $2000's
; bit 2 steps the address by 32, 2 $3F14, $3F18 and $3F1C are $3F04,
; $3F08 and $3F0C, 3 a palette entry reads 6 bits under the latch's top
; two, 4 a palette read refills the buffer from the name table under it,
; 5 a $2000 write between the $2006 writes sets t's name table bits, 6
; $2004 writes step $2003 and reads do not, 7 a write-only register reads
; the latch, as do $2002's low 5 bits ("PPU registers", "Open bus
; behavior").
.include "machine_common.inc"
status_header

PPUSCROLL = $2005

.segment "CODE"
reset:
    machine_start
    wait_ppu_ready

    lda PPUSTATUS       ; t $2400, then the $2005 write leaves w set:
    ppu_address $2400   ; the $2006 writes land as low byte ($243F), then high
    lda #0
    sta PPUSCROLL
    lda #$3F
    sta PPUADDR
    lda #$01
    sta PPUADDR
    lda #$77
    sta PPUDATA         ; at $243F
    lda PPUSTATUS
    ppu_address $243F
    lda PPUDATA
    lda PPUDATA
    cmp #$77
    expect_equal 0

    lda #$04
    sta PPUCTRL
    ppu_address $2800
    lda #$A1
    sta PPUDATA
    lda #$A2
    sta PPUDATA         ; at $2820
    lda #0
    sta PPUCTRL
    ppu_address $2820
    lda PPUDATA
    lda PPUDATA
    cmp #$A2
    expect_equal 1

    ldx #2              ; $3F1C, $3F18, $3F14 written, read at $3F0C, $3F08, $3F04
mirror:
    lda #$3F
    sta PPUADDR
    lda mirror_high, x
    sta PPUADDR
    txa
    sta PPUDATA
    lda #$3F
    sta PPUADDR
    lda mirror_low, x
    sta PPUADDR
    stx $10
    lda PPUDATA
    cmp $10
    expect_equal 2
    dex
    bpl mirror

    ppu_address $3F01
    lda #$FF
    sta PPUDATA
    ppu_address $3F01
    lda #$80            ; the latch's top bits 10 now
    sta OAMADDR
    lda PPUDATA
    cmp #$BF
    expect_equal 3

    ppu_address $2F05
    lda #$5C
    sta PPUDATA
    ppu_address $3F05
    lda PPUDATA         ; the buffer takes $2F05's byte
    ppu_address $2000
    lda PPUDATA
    cmp #$5C
    expect_equal 4

    lda #$20            ; t's bits 10-11 from $2000: $2000 becomes $2400
    sta PPUADDR
    lda #$01
    sta PPUCTRL
    lda #$10
    sta PPUADDR
    lda #$99
    sta PPUDATA         ; at $2410
    lda #0
    sta PPUCTRL
    ppu_address $2410
    lda PPUDATA
    lda PPUDATA
    cmp #$99
    expect_equal 5

    lda #$10
    sta OAMADDR
    lda #$AB
    sta OAMDATA
    lda #$CD
    sta OAMDATA         ; at $11
    lda #$10
    sta OAMADDR
    lda OAMDATA
    lda OAMDATA
    cmp #$AB
    bne oam_done
    lda #$11
    sta OAMADDR
    lda OAMDATA
    cmp #$CD
oam_done:
    expect_equal 6

    lda #$5F            ; the last write drives the latch
    sta OAMADDR
    lda PPUSCROLL
    cmp #$5F
    bne latch_done
    lda #$15
    sta OAMADDR
    lda PPUSTATUS
    and #$1F
    cmp #$15
latch_done:
    expect_equal 7

    machine_finish text

nmi:
irq:
    rti

mirror_high:
    .byte $14, $18, $1C
mirror_low:
    .byte $04, $08, $0C

text:
    .byte "bits: 1 $2005/$2006 toggle, 2 step 32, 4 palette mirrors, 8 6-bit entries, 16 palette refills the buffer, 32 $2000's name table in t, 64 $2004 steps, 128 the latch", $0A, 0

.segment "VECTORS"
    .word nmi, reset, irq
