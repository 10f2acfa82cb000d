; CPU benchmark load: a main loop shaped like a game's frame work. Objects
; updated in zero page, a sprite buffer built in RAM, a block copy through
; (zp),Y, subroutines with stack traffic, read-modify-writes, pointer reads
; through (zp,X) and a few reads of the PPU status. It never ends; the NMI
; handler counts frames.

posX        = $10           ; 32 bytes
posY        = $30           ; 32 bytes
velX        = $50           ; 32 bytes
velY        = $70           ; 32 bytes
src         = $90
dst         = $92
counterPtr  = $94
frames      = $96
nmiCount    = $97
shifter     = $98
spriteBuf   = $0200
copyBuf     = $0300
counters    = $0400

.segment "HEADER"
    .byte "NES", $1A, 2, 1, $01, $00
    .res 8, 0

.segment "CODE"
reset:
    cld
    ldx #$FF
    txs
    ldx #31
init:
    txa
    sta posX, x
    asl a
    sta posY, x
    txa
    and #3
    sta velX, x
    ora #1
    sta velY, x
    dex
    bpl init
    lda #<spriteBuf
    sta src
    lda #>spriteBuf
    sta src + 1
    lda #<copyBuf
    sta dst
    lda #>copyBuf
    sta dst + 1
    lda #<counters
    sta counterPtr
    lda #>counters
    sta counterPtr + 1
    lda #$81
    sta shifter

main:
    ldx #31
objects:
    lda posX, x
    clc
    adc velX, x
    sta posX, x
    lda posY, x
    sec
    sbc velY, x
    sta posY, x
    cmp #$F0
    bcc :+
    lda #0
    sta posY, x
:   dex
    bpl objects

    ldx #0
    ldy #0
sprites:
    lda posY, y
    sta spriteBuf, x
    lda #$10
    sta spriteBuf + 1, x
    tya
    and #3
    sta spriteBuf + 2, x
    lda posX, y
    sta spriteBuf + 3, x
    inx
    inx
    inx
    inx
    iny
    cpy #32
    bne sprites

    ldy #0
copy:
    lda (src), y
    sta (dst), y
    iny
    bpl copy

    ldx #8
calls:
    jsr work
    dex
    bne calls

    bit $2002
    lda $2002
    ldx #0
    lda (counterPtr, x)
    clc
    adc #1
    sta (counterPtr, x)
    inc frames
    asl shifter
    bcc :+
    inc shifter
:   inc counters + 1
    jmp main

; Some arithmetic on the stack's shoulders, as a game's helpers do.
work:
    pha
    txa
    pha
    tya
    pha
    lda #0
    ldy #6
:   clc
    adc posX, y
    ror a
    eor velY, y
    dey
    bne :-
    sta counters + 2, x
    pla
    tay
    pla
    tax
    pla
    rts

nmi:
    pha
    txa
    pha
    lda $2002
    inc nmiCount
    pla
    tax
    pla
    rti

irq:
    rti

.segment "VECTORS"
    .word nmi, reset, irq

.segment "CHARS"
    .res 16, 0
