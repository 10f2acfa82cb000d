; A cartridge whose header declares no character ROM: the console's board
; has 8 KiB of character RAM instead, which $2007 writes and reads back
; (the nesdev wiki's "NROM", "CHR ROM vs. CHR RAM"). VopNES's machine has
; none and refuses the image for a test run. The 8 KiB the linker leaves
; after the program ROM are not read. Result bit 0: the bytes written to
; $0010 and $1FFF were read back.
.include "machine_common.inc"

.segment "HEADER"
    .byte "NES", $1A, 2, 0, $01, $00
    .res 8, 0

.segment "CODE"
reset:
    machine_start
    wait_ppu_ready

    ppu_address $0010
    lda #$77
    sta PPUDATA
    lda #$88
    sta PPUDATA
    ppu_address $1FFF
    lda #$99
    sta PPUDATA
    ppu_address $0010
    lda PPUDATA         ; the buffer's old byte
    lda PPUDATA
    eor PPUDATA         ; $77, then $88
    sta $10
    ppu_address $1FFF
    lda PPUDATA
    lda PPUDATA
    eor $10
    cmp #$77 ^ $88 ^ $99
    expect_equal 0

    machine_finish text

nmi:
irq:
    rti

text:
    .byte "bit 1: character RAM read back", $0A, 0

.segment "VECTORS"
    .word nmi, reset, irq
