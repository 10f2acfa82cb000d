; The console's CPU where it differs from VopNES's (the nesdev wiki's "CPU",
; "Status flags", "CPU power up state"). Result bits, set where the
; console's behaviour was not seen: 0 ADC binary with D set, 1 SBC binary
; with D set, 2 JMP ($02FF) taking its high byte from $0200, 3 PHP pushing
; bits 4 and 5 set, 4 S $FD after the reset.
.include "machine_common.inc"
status_header

.segment "CODE"
reset:
    tsx                 ; before the init sets S
    stx $10
    machine_start

    sed
    clc
    lda #$09
    adc #$01
    cld
    cmp #$0A
    expect_equal 0

    sed
    sec
    lda #$10
    sbc #$01
    cld
    cmp #$0F
    expect_equal 1

    lda #$01            ; JMP ($02FF): low byte from $02FF, high from $0200
    sta $02FF           ; on the console, from $0300 elsewhere
    lda #>console_page
    sta $0200
    lda #>other_page
    sta $0300
    jmp ($02FF)
jumped:
    lda $11
    cmp #1
    expect_equal 2

    php
    pla
    and #$30
    cmp #$30
    expect_equal 3

    lda $10
    cmp #$FD
    expect_equal 4

    machine_finish text

nmi:
irq:
    rti

text:
    .byte "bits: 1 ADC decimal, 2 SBC decimal, 4 JMP ($xxFF), 8 PHP bits 4-5, 16 S after reset", $0A, 0

; The two targets of the indirect jump, at $xx01 of their pages.
.segment "CODE"
.align 256
console_page:
    .byte $EA
    lda #1
    sta $11
    jmp jumped
.align 256
other_page:
    .byte $EA
    lda #2
    sta $11
    jmp jumped

.segment "VECTORS"
    .word nmi, reset, irq
