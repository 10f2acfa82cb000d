; Stable unofficial opcodes of the console's CPU (the nesdev wiki's "CPU
; unofficial opcodes"), which VopNES's machine does not have: it stops at
; the first. Result bits, set where the console's result was not seen:
; 0 LAX zp, 1 SAX zp, 2 DCP zp, 3 SLO abs, 4 ISC zp, 5 NOP abs (no effect),
; 6 SBC #imm ($EB), 7 AXS #imm.
.include "machine_common.inc"
status_header

.segment "CODE"
reset:
    machine_start

    lda #$55
    sta $20
    lda #0
    ldx #0
    .byte $A7, $20      ; LAX $20
    stx $21
    eor $21             ; A and X both $55
    bne lax_done
    cpx #$55
lax_done:
    expect_equal 0

    lda #$F0
    ldx #$3C
    .byte $87, $22      ; SAX $22: A AND X
    lda $22
    cmp #$30
    expect_equal 1

    lda #$11
    sta $23
    lda #$10
    .byte $C7, $23      ; DCP $23: $10, then CMP, equal
    php
    pla
    and #$03            ; Z and C set
    cmp #$03
    bne dcp_done
    lda $23
    cmp #$10
dcp_done:
    expect_equal 2

    lda #$81
    sta $0330
    lda #$02
    .byte $0F, $30, $03 ; SLO $0330: $02 with C set, A ORed with it
    bcc slo_done
    cmp #$02
    bne slo_done
    lda $0330
    cmp #$02
slo_done:
    expect_equal 3

    lda #$0F
    sta $24
    lda #$20
    sec
    .byte $E7, $24      ; ISC $24: $10, then SBC
    cmp #$10
    expect_equal 4

    lda #$77
    ldx #$01
    .byte $0C, $00, $03 ; NOP $0300
    cmp #$77
    bne nop_done
    cpx #$01
nop_done:
    expect_equal 5

    lda #$10
    sec
    .byte $EB, $01      ; SBC #$01
    cmp #$0F
    expect_equal 6

    lda #$FF
    ldx #$0F
    .byte $CB, $05      ; AXS #$05: X = (A AND X) - 5
    cpx #$0A
    expect_equal 7

    machine_finish text

nmi:
irq:
    rti

text:
    .byte "bits: 1 LAX, 2 SAX, 4 DCP, 8 SLO, 16 ISC, 32 NOP abs, 64 SBC $EB, 128 AXS", $0A, 0

.segment "VECTORS"
    .word nmi, reset, irq
