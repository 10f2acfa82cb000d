; Prints through an output port and ends through another, as a program's
; own test code does: the text goes byte by byte to $4018, then 7 to $4019.
.include "status_common.inc"
status_header

PRINT = $4018
EXIT  = $4019

.segment "CODE"
reset:
    status_init
    ldx #0
print:
    lda text, x
    beq done
    sta PRINT
    inx
    bne print
done:
    lda #7
    sta EXIT
forever:
    jmp forever

nmi:
irq:
    rti

text:
    .byte "hello from the port", $0A, 0

.segment "VECTORS"
    .word nmi, reset, irq
