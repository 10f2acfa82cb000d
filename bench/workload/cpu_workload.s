; A CPU-bound load shaped like a game's frame work, for timing our core side
; by side with cc65's sim65 on the same instructions. One source, built twice:
; as a cartridge (it halts on the unknown opcode $02 with the checksum in X:A)
; and with cl65 -t sim6502 as a sim65 program (it prints the checksum).
;
; Each pass is one frame: a random number generator, a state machine per
; object entered through a jump table, sixteen objects moved with gravity and
; bounced at the edges, pairwise collision tests, one column of the level
; decoded from metatiles through pointers, the sprite buffer built from the
; objects, a score by shift-and-add multiplies, and a checksum of the buffers.
; Only the NMOS instruction set is used; everything stays in RAM and ROM
; (on the cartridge the tables are program ROM, read through the map).

kFrames     = 40000
kObjects    = 16
kColliders  = 10            ; the objects that take part in collision tests
kMapRows    = 12            ; metatiles in a level column
kMapColumns = 64

.segment "ZEROPAGE"
objX:       .res kObjects
objY:       .res kObjects
objDX:      .res kObjects
objDY:      .res kObjects
objState:   .res kObjects
objTimer:   .res kObjects
seed:       .res 2
frame:      .res 2
mapPtr:     .res 2
ntPtr:      .res 2
product:    .res 2
score:      .res 2
sum:        .res 2
factorA:    .res 1
factorB:    .res 1
hits:       .res 1
anim:       .res 1
save:       .res 1
rowCount:   .res 1

.segment "BSS"
oam:        .res 4 * kObjects
ntBuf:      .res 32 * 2 * kMapRows

.segment "CODE"
.ifdef __SIM6502__
.export _main
.import pushax, _write
_main:
.else
reset:
    cld
    ldx #$FF
    txs
.endif
    ldx #kObjects - 1
init:
    lda startX, x
    sta objX, x
    lda startY, x
    sta objY, x
    txa
    and #3
    sta objState, x
    lda #1
    sta objDX, x
    sta objTimer, x
    lda #0
    sta objDY, x
    dex
    bpl init
    lda #$E1
    sta seed
    lda #$AC
    sta seed + 1
    lda #0
    sta frame
    sta frame + 1
    sta score
    sta score + 1
    sta sum
    sta sum + 1

mainLoop:
    jsr thinkObjects
    jsr moveObjects
    jsr collide
    jsr decodeColumn
    jsr buildSprites
    jsr scoring
    jsr checksum
    inc frame
    bne :+
    inc frame + 1
:   lda frame
    cmp #<kFrames
    bne mainLoop
    lda frame + 1
    cmp #>kFrames
    bne mainLoop

.ifdef __SIM6502__
    ; "XXXX\n" to standard output, then exit code 0.
    lda sum + 1
    jsr hexByte
    sta text
    stx text + 1
    lda sum
    jsr hexByte
    sta text + 2
    stx text + 3
    lda #10
    sta text + 4
    lda #1
    ldx #0
    jsr pushax
    lda #<text
    ldx #>text
    jsr pushax
    lda #5
    ldx #0
    jsr _write
    lda #0
    tax
    rts

; A byte as two hex digits: the high one in A, the low one in X.
hexByte:
    pha
    and #$0F
    tax
    lda hexDigits, x
    tax
    pla
    lsr a
    lsr a
    lsr a
    lsr a
    tay
    lda hexDigits, y
    rts
.else
    lda sum
    ldx sum + 1
    .byte $02               ; halt: the runner reads the checksum from X:A
.endif

; A 16-bit Galois shift register; the new low byte in A.
random:
    lsr seed + 1
    ror seed
    bcc :+
    lda seed + 1
    eor #$B4
    sta seed + 1
:   lda seed
    rts

; Every object runs the routine of its state, entered by the RTS trick.
thinkObjects:
    ldx #kObjects - 1
@next:
    jsr dispatch
    dex
    bpl @next
    rts
dispatch:
    lda objState, x
    asl a
    tay
    lda stateTable + 1, y
    pha
    lda stateTable, y
    pha
    rts

; When its timer runs out an object goes on to the next state, with that
; state's time from a table.
nextState:
    dec objTimer, x
    bne :+
    lda objState, x
    clc
    adc #1
    and #3
    sta objState, x
    tay
    lda stateTimes, y
    sta objTimer, x
:   rts

stateIdle:
    lda #0
    sta objDX, x
    jmp nextState
stateWalk:
    jsr random
    and #1
    bne :+
    lda #$FE                ; -2
:   sta objDX, x
    jmp nextState
stateJump:
    lda objDY, x
    bne :+
    lda #$FA                ; -6
    sta objDY, x
:   jmp nextState
stateHurt:
    lda objDX, x
    eor #$FF
    clc
    adc #1
    sta objDX, x
    jmp nextState

; X moves and bounces at 8 and 240; Y falls with gravity up to 4 a frame and
; lands at 200 with a random jump.
moveObjects:
    ldx #kObjects - 1
@next:
    lda objX, x
    clc
    adc objDX, x
    cmp #8
    bcc @bounce
    cmp #240
    bcc @xDone
@bounce:
    lda objDX, x
    eor #$FF
    clc
    adc #1
    sta objDX, x
    lda objX, x
@xDone:
    sta objX, x
    lda objDY, x
    bmi @gravity
    cmp #4
    bcs @yMove
@gravity:
    inc objDY, x
@yMove:
    lda objY, x
    clc
    adc objDY, x
    cmp #200
    bcc @yDone
    jsr random
    and #3
    ora #$F8                ; -8 to -5
    sta objDY, x
    lda #199
@yDone:
    sta objY, x
    dex
    bpl @next
    rts

; Boxes of 8 by 8: every pair closer than 8 in both directions is a hit and
; sends the first object of the pair into its hurt state.
collide:
    lda #0
    sta hits
    ldx #0
@outer:
    txa
    tay
    iny
@inner:
    lda objX, x
    sec
    sbc objX, y
    bcs :+
    eor #$FF
    adc #1
:   cmp #8
    bcs @miss
    lda objY, x
    sec
    sbc objY, y
    bcs :+
    eor #$FF
    adc #1
:   cmp #8
    bcs @miss
    inc hits
    lda #3
    sta objState, x
@miss:
    iny
    cpy #kColliders
    bne @inner
    inx
    cpx #kColliders - 1
    bne @outer
    rts

; The level column of this frame, 16 bytes a column in ROM, turned into
; 2 by 2 tiles in the name table buffer, which holds 16 columns.
decodeColumn:
    lda frame
    and #kMapColumns - 1
    sta mapPtr
    lda #0
    sta mapPtr + 1
    asl mapPtr
    rol mapPtr + 1
    asl mapPtr
    rol mapPtr + 1
    asl mapPtr
    rol mapPtr + 1
    asl mapPtr
    rol mapPtr + 1
    clc
    lda mapPtr
    adc #<levelMap
    sta mapPtr
    lda mapPtr + 1
    adc #>levelMap
    sta mapPtr + 1
    lda frame
    and #15
    asl a
    clc
    adc #<ntBuf
    sta ntPtr
    lda #>ntBuf
    adc #0
    sta ntPtr + 1
    lda #kMapRows
    sta rowCount
    ldy #0
@row:
    lda (mapPtr), y
    asl a
    asl a
    tax
    sty save
    ldy #0
    lda metatiles, x
    sta (ntPtr), y
    iny
    lda metatiles + 1, x
    sta (ntPtr), y
    ldy #32
    lda metatiles + 2, x
    sta (ntPtr), y
    iny
    lda metatiles + 3, x
    sta (ntPtr), y
    clc
    lda ntPtr
    adc #64
    sta ntPtr
    bcc :+
    inc ntPtr + 1
:   ldy save
    iny
    dec rowCount
    bne @row
    rts

; Four bytes an object: Y, the tile of its state and animation step, the
; attributes (flipped when moving left), X.
buildSprites:
    lda frame
    lsr a
    lsr a
    and #3
    sta anim
    ldx #0
    ldy #0
@next:
    lda objY, y
    sta oam, x
    lda objState, y
    asl a
    asl a
    ora anim
    stx save
    tax
    lda animTiles, x
    ldx save
    sta oam + 1, x
    lda objDX, y
    and #$80
    lsr a
    ora #1
    sta oam + 2, x
    lda objX, y
    sta oam + 3, x
    txa
    clc
    adc #4
    tax
    iny
    cpy #kObjects
    bne @next
    rts

; The score grows by X/4 * Y/4 of the first eight objects and by the hits.
scoring:
    ldx #7
@next:
    lda objX, x
    lsr a
    lsr a
    sta factorA
    lda objY, x
    lsr a
    lsr a
    sta factorB
    txa
    pha
    jsr multiply
    pla
    tax
    clc
    lda score
    adc product
    sta score
    lda score + 1
    adc product + 1
    sta score + 1
    dex
    bpl @next
    lda score
    clc
    adc hits
    sta score
    bcc :+
    inc score + 1
:   rts

; product = factorA * factorB, shift and add; uses A and X.
multiply:
    lda #0
    ldx #8
    lsr factorA
@bit:
    bcc :+
    clc
    adc factorB
:   ror a
    ror factorA
    dex
    bne @bit
    sta product + 1
    lda factorA
    sta product
    rts

; The sum of the sprite buffer, one row of the name table buffer and the
; score, rotated a bit a frame so that the order of the frames counts.
checksum:
    asl sum
    rol sum + 1
    bcc :+
    inc sum
:   ldy #4 * kObjects - 1
@oam:
    lda oam, y
    clc
    adc sum
    sta sum
    bcc :+
    inc sum + 1
:   dey
    bpl @oam
    ldy #31
@row:
    lda ntBuf + 32 * 5, y
    clc
    adc sum
    sta sum
    bcc :+
    inc sum + 1
:   dey
    bpl @row
    clc
    lda sum
    adc score
    sta sum
    lda sum + 1
    adc score + 1
    sta sum + 1
    rts

.segment "RODATA"
stateTable:
    .word stateIdle - 1, stateWalk - 1, stateJump - 1, stateHurt - 1
stateTimes:
    .byte 30, 45, 20, 10
startX:
    .repeat kObjects, i
    .byte 16 + i * 13
    .endrepeat
startY:
    .repeat kObjects, i
    .byte 20 + (i * 37) .mod 180
    .endrepeat
metatiles:
    .repeat 8, i
    .byte i * 4, i * 4 + 1, i * 4 + 2, i * 4 + 3
    .endrepeat
animTiles:
    .repeat 16, i
    .byte $40 + i
    .endrepeat
levelMap:
    .repeat kMapColumns, c
    .repeat 16, r
    .byte ((c * 7) ^ (r * 3) ^ (c / 5)) & 7
    .endrepeat
    .endrepeat
.ifdef __SIM6502__
hexDigits:
    .byte "0123456789ABCDEF"

.segment "BSS"
text:       .res 5
.endif

.ifndef __SIM6502__
nmi:
irq:
    rti

.segment "HEADER"
    .byte "NES", $1A, 2, 1, $01, $00
    .res 8, 0

.segment "VECTORS"
    .word nmi, reset, irq

.segment "CHARS"
    .res 16, 0
.endif
