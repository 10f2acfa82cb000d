; The vertical blank's flag and NMI at the dot, and an interrupt's cost,
; measured as in machine_timing.inc, where the sync leaves the first dot F
; that sees the flag (the nesdev wiki's "PPU frame timing": a read one dot
; before the flag reads it clear and the flag and NMI never come that
; frame, a read at its dot or one later reads it set and suppresses the NMI,
; two or more away the NMI comes as usual; "NMI": enabling NMI while the
; flag is set raises it at once; "CPU interrupts": BRK takes 7 cycles).
; Result bits, set where the console's behaviour was not seen: 0 BRK with
; its RTI 13 cycles, 1 the flag cleared 20 lines (6820 dots) after it was
; set, 2 a read two dots before F: clear, NMI, 3 one dot after F: set, no
; NMI, 4 one dot before F: clear, no NMI, 5 at F: set, no NMI, 6 two dots
; after F: set, NMI, 7 NMI at once on enabling it inside the vertical blank.
.include "machine_timing.inc"
status_header

.segment "CODE"
reset:
    machine_start

    lda #<brk_case
    ldx #>brk_case
    run_both
    expect_sides 0, $80, $00

    lda #<cleared_case
    ldx #>cleared_case
    run_both
    expect_sides 1, $00, $80

    lda #<next_frame
    ldx #>next_frame
    run_both
    expect_run 2, READ_B, NMIS_B, $00, 1
    expect_run 3, READ_A, NMIS_A, $80, 0

    lda #<two_frames
    ldx #>two_frames
    run_both
    expect_run 4, READ_A, NMIS_A, $00, 0
    expect_run 2, READ_B, NMIS_B, $00, 1

    lda #<three_frames
    ldx #>three_frames
    run_both
    expect_run 5, READ_A, NMIS_A, $80, 0
    expect_run 2, READ_B, NMIS_B, $00, 1

    lda #<two_after
    ldx #>two_after
    run_both
    expect_run 6, READ_A, NMIS_A, $80, 1

    lda #0              ; NMI on, an NMI, then off and on in the same blank
    sta NMIS
    lda #$80
    sta PPUCTRL
    lda NMIS
wait_nmi:
    cmp NMIS
    beq wait_nmi
    lda #0
    sta PPUCTRL
    lda #$80
    sta PPUCTRL
    nop
    nop
    lda #0
    sta PPUCTRL
    lda NMIS
    cmp #2
    expect_equal 7

    machine_finish text

; 7 + 6 (the handler's RTI) + 3
brk_case:
    brk
    .byte 0
    lda $00
    rts
.align 256              ; the delay's branches within a page
; 16 + 2273: its sides' reads 6820 and 6817 dots after F
cleared_case:
    delay 2289
    rts
; The sides: K 29781 (F + 1) and 29780 (F - 2). NMI on after the frame's
; flag has gone, before the read.
next_frame:
    .repeat 5
    nop
    .endrepeat
    lda #$80
    sta PPUCTRL
    rts
.align 256
; 59561 (F - 1) and 59560 (F - 4)
two_frames:
    delay 29790
    lda #$80
    sta PPUCTRL
    rts
.align 256
; 89342 (F) and 89341 (F - 3)
three_frames:
    delay 59571
    lda #$80
    sta PPUCTRL
    rts
.align 256
; 59562 (F + 2)
two_after:
    delay 29791
    lda #$80
    sta PPUCTRL
    rts

nmi:
    inc NMIS
irq:
    rti

text:
    .byte "bits: 1 BRK's cost, 2 the flag's clear, reads 4 two dots before, 8 one after, 16 one before, 32 at the flag, 64 two after, 128 NMI on enabling in the blank", $0A, 0

.segment "VECTORS"
    .word nmi, reset, irq
