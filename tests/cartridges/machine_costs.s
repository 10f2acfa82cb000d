; The console CPU's costs, measured against the vertical blank's flag (see
; machine_timing.inc; the costs from the nesdev wiki's "6502 cycle times").
; Each case is a 16-cycle routine when its instruction costs what the wiki
; says; one cycle more or less moves $2002's read to the other side of the
; flag. Result bits, set where the console's cost was not seen: 0 LDA abs,X
; 4 within a page, 1 5 across one, 2 LDA (zp),Y 6 across one, 3 STA abs,X
; 5, 4 INC abs,X 7, 5 a branch not taken 2, 6 taken 3, 7 taken across a
; page 4.
.include "machine_timing.inc"
status_header

.segment "CODE"
reset:
    machine_start
    lda #$01
    sta ZPTR
    lda #$03
    sta ZPTR+1
    .repeat 8, i
    lda #<.ident(.sprintf("case%d", i))
    ldx #>.ident(.sprintf("case%d", i))
    run_both
    expect_sides i, $80, $00
    .endrepeat
    machine_finish text

; 2 + 4 + 10
case0:
    ldx #$01
    lda $0300, x
    .repeat 5
    nop
    .endrepeat
    rts
; 2 + 5 + 3 + 6
case1:
    ldx #$FF
    lda $0301, x
    lda $00
    .repeat 3
    nop
    .endrepeat
    rts
; 2 + 6 + 8
case2:
    ldy #$FF
    lda (ZPTR), y
    .repeat 4
    nop
    .endrepeat
    rts
; 2 + 5 + 3 + 6, within a page as across one
case3:
    ldx #$01
    sta $0300, x
    lda $00
    .repeat 3
    nop
    .endrepeat
    rts
; 2 + 7 + 3 + 4
case4:
    ldx #$01
    inc $0300, x
    lda $00
    .repeat 2
    nop
    .endrepeat
    rts
; 2 + 2 + 12
case5:
    sec
    bcc case5_next
case5_next:
    .repeat 6
    nop
    .endrepeat
    rts
; 2 + 3 + 3 + 8
case6:
    clc
    bcc case6_next
    nop
case6_next:
    .assert >case6_next = >case6, error, "case 6 crosses a page"
    lda $00
    .repeat 4
    nop
    .endrepeat
    rts
; 2 + 4 + 10: the branch's next byte at $xxFE, its target on the next page
.align 256
.res 251
case7:
    clc
    bcc case7_target
    brk
    brk
case7_target:
    .assert >case7_target <> >(case7 + 3), error, "case 7 stays within a page"
    .repeat 5
    nop
    .endrepeat
    rts

nmi:
    inc NMIS
irq:
    rti

text:
    .byte "bits: LDA abs,X 1 within a page, 2 across, 4 LDA (zp),Y across, 8 STA abs,X, 16 INC abs,X, branches 32 not taken, 64 taken, 128 across a page", $0A, 0

.segment "VECTORS"
    .word nmi, reset, irq
