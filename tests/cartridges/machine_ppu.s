; What the CPU reads of the console's PPU and OAM DMA (the nesdev wiki's
; "PPU registers", "PPU OAM", "DMA"). Result bits, set where the console's
; behaviour was not seen: 0 a $2002 read clears the vertical blank's flag,
; 1 it resets the write toggle of $2006, 2 $3F10 is $3F00, 3 OAM DMA copies
; a page into OAM, 4 OAM attribute bits 2-4 read 0, 5 $2007 reads through
; its buffer, 6 writes to character ROM are dropped.
.include "machine_common.inc"
status_header

.segment "CODE"
reset:
    machine_start
    wait_ppu_ready      ; the BIT that saw the flag has read $2002

    lda PPUSTATUS
    and #$80
    expect_equal 0

    lda #$3F            ; a first write left alone, then the toggle reset
    sta PPUADDR
    lda PPUSTATUS
    ppu_address $3F01
    lda #$1A
    sta PPUDATA
    ppu_address $3F01
    lda PPUDATA         ; a palette read needs no buffer
    and #$3F
    cmp #$1A
    expect_equal 1

    ppu_address $3F10
    lda #$2C
    sta PPUDATA
    ppu_address $3F00
    lda PPUDATA
    and #$3F
    cmp #$2C
    expect_equal 2

    ldx #0              ; $0200-$02FF hold their own low bytes
fill:
    txa
    sta $0200, x
    inx
    bne fill
    lda #0
    sta OAMADDR
    lda #$02
    sta OAMDMA
    lda #$05
    sta OAMADDR
    lda OAMDATA
    cmp #$05
    expect_equal 3

    lda #$FE            ; sprite 63's attribute byte, $FE written
    sta OAMADDR
    lda OAMDATA
    cmp #$E2
    expect_equal 4

    ppu_address $2000
    lda #$33
    sta PPUDATA
    ppu_address $2000
    lda PPUDATA         ; the buffer's old byte
    lda PPUDATA
    cmp #$33
    expect_equal 5

    ppu_address $0000
    lda #$55
    sta PPUDATA
    ppu_address $0000
    lda PPUDATA
    lda PPUDATA         ; character ROM holds 0 there
    cmp #$00
    expect_equal 6

    machine_finish text

nmi:
irq:
    rti

text:
    .byte "bits: 1 $2002 clears the flag, 2 and the toggle, 4 $3F10, 8 OAM DMA, 16 OAM attribute bits, 32 $2007 buffer, 64 character ROM writes", $0A, 0

.segment "VECTORS"
    .word nmi, reset, irq
