; Counts frames: the NMI handler increments $10, the main loop increments $11
; as fast as it can. Used to see whether frames run.
.segment "HEADER"
    .byte "NES", $1A, 2, 1, $01, $00
    .res 8, 0

.segment "CODE"
reset:
    sei
    ldx #$FF
    txs
    lda #0
    sta $10
    sta $11
    lda #$80
    sta $2000           ; NMI at every vertical blank
    cli
loop:
    inc $11
    jmp loop

nmi:
    inc $10
    rti

irq:
    rti

.segment "VECTORS"
    .word nmi, reset, irq
