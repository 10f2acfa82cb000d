; A loud frame for the sound benchmark: all five channels playing at once
; and changing every frame. Both pulses at moving pitches with their
; envelopes looping, the triangle walking down its periods, the noise at
; its fastest rate (a shift every 4 cycles, the most steps the synthesis
; gets from one channel) and the DMC looping a sample of changing bits at
; its fastest rate (a fetch every 432 cycles).

.include "machine_common.inc"
status_header

APUSTATUS = $4015

frame = $10

.segment "CODE"

reset:
    status_init
    lda #0
    sta PPUCTRL
    sta frame
    lda #$0F
    sta APUSTATUS
    lda #$A4            ; duty 2, envelope looping at period 4
    sta $4000
    lda #$64            ; duty 1, envelope looping at period 4
    sta $4004
    lda #$FF            ; the linear counter held
    sta $4008
    lda #$3F            ; constant volume 15
    sta $400C
    lda #$00            ; the fastest noise
    sta $400E
    lda #$4F            ; DMC: loop, the fastest rate
    sta $4010
    lda #$00            ; the sample at $C000: the code's own bytes
    sta $4012
    lda #$10            ; 257 bytes
    sta $4013
    lda #$00
    sta $4003
    sta $4007
    sta $400B
    sta $400F
    lda #$1F
    sta APUSTATUS
    wait_ppu_ready      ; the PPU takes $2000 from its first pre-render line on
    lda #$80
    sta PPUCTRL         ; an NMI a frame
spin:
    jmp spin

nmi:
    inc frame
    lda frame
    asl
    ora #$40
    sta $4002           ; pulse 1 from 64 up
    eor #$FF
    sta $4006           ; pulse 2 the other way
    lda frame
    and #$01
    sta $4003
    sta $4007
    lda frame
    sta $400A           ; the triangle's period
    rti

irq:
    rti

.segment "VECTORS"
    .word nmi, reset, irq
