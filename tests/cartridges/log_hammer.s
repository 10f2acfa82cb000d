; Writes the horizontal scroll as fast as a loop can: every other $2005 write
; is the first of a pair and makes a scroll split, and every split writes a
; line to the log (about 2000 lines a frame). Nothing else.

.segment "HEADER"
    .byte "NES", $1A, 2, 1, $00, $00
    .res 8, 0

.segment "CODE"

reset:
    sei
    cld
    ldx #$FF
    txs
    ldx #0
loop:
    stx $2005
    inx
    stx $2005
    jmp loop

nmi:
irq:
    rti

.segment "VECTORS"
    .word nmi, reset, irq

.segment "CHARS"
    .res $2000, 0
