; A cartridge whose macros declare .local labels and are expanded more than
; once, linked with ld65's debug file (macro_locals.dbg): ld65 names each
; expansion's labels LOCAL-MACRO_SYMBOL-NNNN, a name no source can write,
; also for a .proc and a cheap label inside it. The labels of its own stand
; beside them, one at the address of a macro's last label. Each frame counts
; to 3 and to 5 and steps four times; the frame count is in frames.

PPUCTRL = $2000

; Counts X up to limit; done is the address after it.
.macro count_to limit
    .local loop, done
    ldx #0
loop:
    inx
    cpx #limit
    bne loop
    stx counted
done:
.endmacro

; A routine of its own, called twice and jumped over.
.macro step_twice
    .local body, over
    jsr body
    jsr body
    jmp over
.proc body
    inc steps
inner:
    bne @back
    inc steps+1
@back:
    rts
.endproc
over:
.endmacro

.segment "HEADER"
    .byte "NES", $1A, 2, 1, $01, $00
    .res 8, 0

.segment "CHARS"
    .byte $FF

.segment "ZEROPAGE"
counted: .res 1
steps:   .res 2
frames:  .res 1

.segment "CODE"
reset:
    sei
    cld
    ldx #$FF
    txs
    lda #$80
    sta PPUCTRL         ; NMI at every vertical blank
main:
    count_to 3
counted_three:
    count_to 5
    step_twice
    step_twice
    lda frames
@wait:
    cmp frames
    beq @wait
    jmp main

nmi:
irq:
    inc frames
    rti

.segment "VECTORS"
    .word nmi, reset, irq
