; The console CPU's extra bus accesses as the PPU sees them (the nesdev
; wiki's "6502 cycle times": an indexed read across a page first reads the
; address whose high byte is not yet fixed; a read-modify-write writes the
; old value before the new). Result bits, set where the console's
; behaviour was not seen: 0 LDA $20F2,X with X $10 reads $2002 first (its
; read of $2102 sees the flag cleared), 1 LDA $1FF2,X reads $1F02 first
; (the flag still set at $2002), 2 LDA $20F7,X reads $2007 twice (the
; buffer moved on a byte), 3 INC $2007 writes twice (the old value, then
; the new, each moving the address on).
.include "machine_common.inc"
status_header

FRAMES = $01

; Returns just after an NMI, with the vertical blank's flag still set.
.macro wait_nmi
    .local wait
    lda FRAMES
wait:
    cmp FRAMES
    beq wait
.endmacro

.segment "CODE"
reset:
    machine_start
    wait_ppu_ready
    lda #$80
    sta PPUCTRL

    wait_nmi
    ldx #$10
    lda $20F2, x
    and #$80
    expect_equal 0

    wait_nmi
    ldx #$10
    lda $1FF2, x
    and #$80
    cmp #$80
    expect_equal 1

    lda #0              ; no NMI while the name table is written
    sta PPUCTRL
    ppu_address $2000
    lda #$11
    sta PPUDATA
    lda #$22
    sta PPUDATA
    ppu_address $2000
    ldx #$10
    lda $20F7, x        ; $2007 gives the stale buffer and takes $11
    cmp #$11            ; $2107 gives $11
    expect_equal 2

    ppu_address $2400   ; $41 00 00 00
    lda #$41
    sta PPUDATA
    lda #0
    sta PPUDATA
    sta PPUDATA
    sta PPUDATA
    ppu_address $2400
    lda PPUDATA         ; the buffer holds $41, the address $2401
    inc PPUDATA         ; read: $41 out, $2402; writes: $41 at $2402, $42 at $2403
    ppu_address $2402
    lda PPUDATA
    lda PPUDATA
    cmp #$41
    bne rmw_done
    lda PPUDATA
    cmp #$42
rmw_done:
    expect_equal 3

    machine_finish text

nmi:
    inc FRAMES
irq:
    rti

text:
    .byte "bits: 1 indexed dummy read of $2002, 2 of the unfixed page, 4 of $2007, 8 INC's double write", $0A, 0

.segment "VECTORS"
    .word nmi, reset, irq
