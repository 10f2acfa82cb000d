; OAM DMA's cost on the console (the nesdev wiki's "DMA"): the CPU halted
; 513 cycles, one more when the $4014 write falls on an odd cycle. Two
; routines at fixed addresses for a script's vop.call: $8000 copies page 2
; (LDA #, STA abs, RTS: 12 cycles of their own), $8010 does the same after
; a 3-cycle read, which moves the write to the other parity.
.include "machine_common.inc"
status_header

.segment "CODE"
dma_now:
    lda #$02
    sta OAMDMA
    rts
.res 10, $EA           ; dma_now is 6 bytes
dma_later:
    lda $00
    lda #$02
    sta OAMDMA
    rts

reset:
    machine_start
    machine_finish text

nmi:
irq:
    rti

text:
    .byte "vop.call $8000 and $8010", $0A, 0

.segment "VECTORS"
    .word nmi, reset, irq
