; More of the console CPU's costs, measured as machine_costs.s measures
; them (the nesdev wiki's "6502 cycle times", "CPU unofficial opcodes").
; Result bits, set where the console's cost was not seen: 0 LDA (zp),Y 5
; within a page, 1 LDA abs,Y 5 across one, 2 LDA zp,X 4, 3 JMP (abs) 5,
; 4 JSR with RTS 12, 5 PHA with PLA 7, 6 LAX abs,Y 5 across a page, 7 DCP
; abs,X 7 across one (a read-modify-write costs the same either way).
.include "machine_timing.inc"
status_header

IND = $0E               ; JMP (IND)'s pointer

.segment "CODE"
reset:
    machine_start
    lda #$01
    sta ZPTR
    lda #$03
    sta ZPTR+1
    lda #<case3_target
    sta IND
    lda #>case3_target
    sta IND+1
    .repeat 8, i
    lda #<.ident(.sprintf("case%d", i))
    ldx #>.ident(.sprintf("case%d", i))
    run_both
    expect_sides i, $80, $00
    .endrepeat
    machine_finish text

; 2 + 5 + 3 + 6
case0:
    ldy #$01
    lda (ZPTR), y
    lda $00
    .repeat 3
    nop
    .endrepeat
    rts
; 2 + 5 + 3 + 6
case1:
    ldy #$FF
    lda $0301, y
    lda $00
    .repeat 3
    nop
    .endrepeat
    rts
; 2 + 4 + 10
case2:
    ldx #$01
    lda $10, x
    .repeat 5
    nop
    .endrepeat
    rts
; 5 + 3 + 8
case3:
    jmp (IND)
case3_target:
    lda $00
    .repeat 4
    nop
    .endrepeat
    rts
; 6 + 6 + 4
case4:
    jsr case4_return
    nop
    nop
    rts
case4_return:
    rts
; 3 + 4 + 3 + 6
case5:
    pha
    pla
    lda $00
    .repeat 3
    nop
    .endrepeat
    rts
; 2 + 5 + 3 + 6
case6:
    ldy #$FF
    .byte $BF, $01, $03 ; LAX $0301,Y
    lda $00
    .repeat 3
    nop
    .endrepeat
    rts
; 2 + 7 + 3 + 4
case7:
    ldx #$FF
    .byte $DF, $01, $03 ; DCP $0301,X
    lda $00
    .repeat 2
    nop
    .endrepeat
    rts

nmi:
    inc NMIS
irq:
    rti

text:
    .byte "bits: 1 LDA (zp),Y, 2 LDA abs,Y across, 4 LDA zp,X, 8 JMP (abs), 16 JSR and RTS, 32 PHA and PLA, 64 LAX abs,Y across, 128 DCP abs,X across", $0A, 0

.segment "VECTORS"
    .word nmi, reset, irq
