; A cartridge linked with ld65's debug file (labels.dbg beside labels.nes),
; for the reader of that file and the frame tool's labels: labels at the top
; level, a scope holding a routine with labels of its own, cheap local
; labels, zero-page variables, equates, a macro, and a label of character
; memory at the zero page's address. Each frame takes a life and adds to the
; score; with no lives left it stays in main@over.

PPUCTRL     = $2000
START_LIVES = 3

.macro add_score amount
    lda score
    clc
    adc #amount
    sta score
.endmacro

.segment "HEADER"
    .byte "NES", $1A, 2, 1, $01, $00
    .res 8, 0

; Written before the zero page, at the same address 0 of the PPU's own.
.segment "CHARS"
tiles:
    .byte $FF

.segment "ZEROPAGE"
lives:  .res 1
score:  .res 2
frames: .res 1

.segment "CODE"
; Before its callers: ca65 knows a scope's name only once it has seen it.
.scope player
.proc hit
take:
    dec lives
    add_score 10
    bcc done
    inc score+1
done:
    rts
.endproc
.endscope

reset:
    sei
    cld
    ldx #$FF
    txs
    lda #START_LIVES
    sta lives
    lda #$80
    sta PPUCTRL         ; NMI at every vertical blank
main:
    lda frames
@wait:
    cmp frames
    beq @wait
    jsr player::hit
    lda lives
    bne main
@over:
    jmp @over

; An interrupt request, should one come, counts a frame too.
nmi:
irq:
    inc frames
    rti

.segment "VECTORS"
    .word nmi, reset, irq
