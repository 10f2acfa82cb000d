; Open bus on the console: a read nothing answers gives the last byte the
; data bus carried, the dummy read's of an indexed address too (the nesdev
; wiki's "Open bus behavior" and "CPU addressing modes"). Result bits, set
; where the console's behaviour was not seen: 0 an indexed read carried from
; an open-bus page gives that page's number, 1 one carried from the PPU's
; registers gives the byte the PPU's latch put there, 2 an indirect read
; gives the pointer's high byte whatever Y adds, 3 one carried from the
; PPU's registers gives the latch's byte, 4 and 5 a port's bits 5-7 after an
; indexed and an indirect read carried from the PPU's registers: the latch's.
.include "machine_common.inc"
status_header

POINTER = $10

.segment "CODE"
reset:
    machine_start

    ldx #$01            ; dummy read at $4F00 ($4F, the operand's high byte), then $5000
    lda $4FFF,x
    cmp #$4F
    expect_equal 0

    lda #$A5            ; the PPU's latch holds $A5, which its write-only $2000 gives back
    sta OAMADDR
    ldx #$21            ; dummy read at $3F20 ($2000), then $4020
    lda $3FFF,x
    cmp #$A5
    expect_equal 1

    lda #$FA            ; the wiki's example, moved to open bus: ($54FA),Y reads $542B and $552B
    sta POINTER
    lda #$54
    sta POINTER + 1
    ldy #$31
    lda (POINTER),y
    cmp #$54
    expect_equal 2

    lda #$F0            ; ($3FF0),Y: dummy read at $3F20 ($2000) after the latch took $5A, then $4020
    sta POINTER
    lda #$3F
    sta POINTER + 1
    lda #$5A
    sta OAMADDR
    ldy #$30
    lda (POINTER),y
    cmp #$5A
    expect_equal 3

    lda #$C5
    sta OAMADDR
    ldx #$17            ; dummy read at $3F16 ($2006), then $4016
    lda $3FFF,x
    and #$E0
    cmp #$C0
    expect_equal 4

    lda #$F0            ; ($3FF0),Y: dummy read at $3F16 ($2006) after the latch took $65, then $4016
    sta POINTER
    lda #$3F
    sta POINTER + 1
    lda #$65
    sta OAMADDR
    ldy #$26
    lda (POINTER),y
    and #$E0
    cmp #$60
    expect_equal 5

    machine_finish text

nmi:
irq:
    rti

text:
    .byte "bits: 1 from $4Fxx, 2 from the PPU's latch, 4 ($54FA),Y, 8 ($3FF0),Y, 16 $4016 by X, 32 $4016 by ($3FF0),Y", $0A, 0

.segment "VECTORS"
    .word nmi, reset, irq
