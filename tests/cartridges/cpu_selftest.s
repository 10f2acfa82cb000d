; CPU self-test: loops, binary and decimal arithmetic, the stack, indirect
; modes, subroutines, BRK and a few 65C02 extras. It writes its results to
; $0300-$030F and two tables, checks them itself, counts the mismatches at
; $030E, marks $030F with $A5 and halts on the unknown opcode $02.

results     = $0300
resSum      = results + 0   ; 1 + 2 + ... + 200, low byte first
resBcdUp    = results + 2   ; BCD 0000 counted up 1234 times, high digits first
resBcdDown  = results + 4   ; BCD 5000 counted down 1234 times, high digits first
resRecur    = results + 6   ; recursive 1 + ... + 50, low byte first
resBrk      = results + 8   ; BRKs seen by the handler with B set
resInd      = results + 9   ; sum read back through (zp,X)
resC02      = results + 10  ; TSB/TRB byte, then A after PHX/PLY/INC A/DEC A, then an STZ'd byte
resFails    = results + 14
resDone     = results + 15

sorted      = $0400         ; 64 LFSR bytes, sorted ascending
fib         = $0440         ; fib(0) .. fib(24), 16 bits each, low byte first
slots       = $0480         ; $0480, $0490, $04A0, $04B0 written through (zp,X)

seed        = $00
ptr         = $02
ptr2        = $04
count       = $06
swapped     = $08
fa          = $0A
fb          = $0C
tmp         = $0E
jumpVector  = $0F           ; and $10
ptrs        = $20           ; four pointers for (zp,X)

; 65C02 extras, by opcode byte: ca65 is run for the NMOS set.
.macro tsbZp addr
    .byte $04, addr
.endmacro
.macro trbZp addr
    .byte $14, addr
.endmacro
.macro stzAbs addr
    .byte $9C, <(addr), >(addr)
.endmacro
.macro phx
    .byte $DA
.endmacro
.macro ply
    .byte $7A
.endmacro
.macro incA
    .byte $1A
.endmacro
.macro decA
    .byte $3A
.endmacro
.macro bra target
    .local here
here:
    .byte $80, <((target) - (here + 2))
.endmacro

.segment "HEADER"
    .byte "NES", $1A, 2, 1, $01, $00
    .res 8, 0

.segment "CODE"
reset:
    cld
    ldx #$FF
    txs
    lda #0
    tax
clearResults:
    sta results, x
    inx
    bne clearResults

; ---- sum of 1 .. 200 ----
    ldx #200
sumLoop:
    txa
    clc
    adc resSum
    sta resSum
    bcc :+
    inc resSum + 1
:   dex
    bne sumLoop

; ---- decimal counting up and down ----
    lda #<1234
    sta count
    lda #>1234
    sta count + 1
    sed
bcdUp:
    clc
    lda resBcdUp + 1
    adc #1
    sta resBcdUp + 1
    lda resBcdUp
    adc #0
    sta resBcdUp
    jsr decrementCount
    bne bcdUp

    lda #$50
    sta resBcdDown
    lda #<1234
    sta count
    lda #>1234
    sta count + 1
bcdDown:
    sec
    lda resBcdDown + 1
    sbc #1
    sta resBcdDown + 1
    lda resBcdDown
    sbc #0
    sta resBcdDown
    jsr decrementCount
    bne bcdDown
    cld

; ---- LFSR fill, then a bubble sort through (ptr),Y ----
    lda #$A5
    sta seed
    ldx #0
fill:
    lda seed
    asl a
    bcc :+
    eor #$1D
:   sta seed
    sta sorted, x
    inx
    cpx #64
    bne fill

    lda #<sorted
    sta ptr
    lda #>sorted
    sta ptr + 1
sortPass:
    lda #0
    sta swapped
    tay
sortStep:
    lda (ptr), y
    iny
    cmp (ptr), y
    beq noSwap
    bcc noSwap
    pha
    lda (ptr), y
    dey
    sta (ptr), y
    iny
    pla
    sta (ptr), y
    lda #1
    sta swapped
noSwap:
    cpy #63
    bne sortStep
    lda swapped
    bne sortPass

; ---- Fibonacci table by subroutine ----
    lda #0
    sta fa
    sta fa + 1
    sta fb + 1
    lda #1
    sta fb
    lda #<fib
    sta ptr2
    lda #>fib
    sta ptr2 + 1
    ldy #0
    ldx #25
fibLoop:
    lda fa
    sta (ptr2), y
    iny
    lda fa + 1
    sta (ptr2), y
    iny
    jsr fibStep
    dex
    bne fibLoop

; ---- on through JMP (indirect) ----
    lda #<recursion
    sta jumpVector
    lda #>recursion
    sta jumpVector + 1
    jmp (jumpVector)
    .byte $02                   ; never reached

recursion:
    lda #50
    jsr recursiveSum

; ---- (zp,X): store through four pointers, read back and sum ----
    ldx #0
:   lda slotAddresses, x
    sta ptrs, x
    inx
    cpx #8
    bne :-
    ldx #0
storeSlots:
    txa
    sta (ptrs, x)
    inx
    inx
    cpx #8
    bne storeSlots
    ldx #6
sumSlots:
    clc
    lda (ptrs, x)
    adc resInd
    sta resInd
    dex
    dex
    bpl sumSlots

; ---- BRK three times; each return skips the byte after BRK ----
    ldx #3
brkLoop:
    brk
    .byte $02
    dex
    bne brkLoop

; ---- 65C02 extras ----
    lda #$0F
    sta tmp
    lda #$F0
    tsbZp tmp                   ; $FF
    lda #$3C
    trbZp tmp                   ; $C3
    lda tmp
    sta resC02
    ldx #$11
    phx
    ply
    tya
    incA
    incA
    decA                        ; $12
    bra afterPad
    .byte $02
afterPad:
    sta resC02 + 1
    lda #$55
    sta resC02 + 2
    stzAbs resC02 + 2

; ---- own verdict ----
    ldx #0
verify:
    lda checks, x
    sta ptr
    lda checks + 1, x
    sta ptr + 1
    ldy #0
    lda (ptr), y
    cmp checks + 2, x
    beq :+
    inc resFails
:   inx
    inx
    inx
    cpx #checksEnd - checks
    bne verify
    lda #$A5
    sta resDone
halt:
    .byte $02

; count -= 1 (binary, 16 bits); Z set when it reaches 0.
decrementCount:
    lda count
    bne :+
    dec count + 1
:   dec count
    lda count
    ora count + 1
    rts

; (fa, fb) = (fb, fa + fb)
fibStep:
    clc
    lda fa
    adc fb
    pha
    lda fa + 1
    adc fb + 1
    pha
    lda fb
    sta fa
    lda fb + 1
    sta fa + 1
    pla
    sta fb + 1
    pla
    sta fb
    rts

; resRecur = A + (A - 1) + ... + 1, one stack frame per step.
recursiveSum:
    cmp #0
    bne :+
    sta resRecur
    sta resRecur + 1
    rts
:   pha
    sec
    sbc #1
    jsr recursiveSum
    pla
    clc
    adc resRecur
    sta resRecur
    bcc :+
    inc resRecur + 1
:   rts

; Counts the BRKs: the P pushed by BRK has B set.
irq:
    pha
    txa
    pha
    tsx
    lda $0103, x
    and #$10
    beq :+
    inc resBrk
:   pla
    tax
    pla
    rti

nmi:
    rti

.segment "RODATA"
slotAddresses:
    .word slots, slots + $10, slots + $20, slots + $30

checks:
    .word resSum
    .byte $84
    .word resSum + 1
    .byte $4E
    .word resBcdUp
    .byte $12
    .word resBcdUp + 1
    .byte $34
    .word resBcdDown
    .byte $37
    .word resBcdDown + 1
    .byte $66
    .word resRecur
    .byte $FB
    .word resRecur + 1
    .byte $04
    .word resBrk
    .byte 3
    .word resInd
    .byte 12
    .word resC02
    .byte $C3
    .word resC02 + 1
    .byte $12
    .word resC02 + 2
    .byte $00
    .word fib + 48
    .byte $20
    .word fib + 49
    .byte $B5
checksEnd:

.segment "VECTORS"
    .word nmi, reset, irq

.segment "CHARS"
    .res 16, 0
