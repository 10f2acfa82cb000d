; Catch: a paddle at the bottom of the screen catches what falls. The title
; screen is the blue backdrop with the paddle; Start begins the game. The
; routines a test calls by label: clamp_x keeps the paddle on the screen,
; caught tells whether the paddle is under the falling thing, and score_add
; adds points through add_decimal, which tests may stub.

PPUCTRL   = $2000
PPUMASK   = $2001
PPUSTATUS = $2002
PPUADDR   = $2006
PPUDATA   = $2007
OAMDMA    = $4014
JOYPAD1   = $4016
OAM       = $0200

BUTTON_START = $10
BUTTON_LEFT  = $02
BUTTON_RIGHT = $01
PADDLE_MAX   = 240            ; the right-most x that keeps it whole

.segment "HEADER"
    .byte "NES", $1A, 2, 1, $01, $00
    .res 8, 0

.segment "ZEROPAGE"
frame:    .res 1
buttons:  .res 1
playing:  .res 1
paddle_x: .res 1
drop_x:   .res 1
drop_y:   .res 1
score:    .res 2              ; two decimal digits a byte, low byte first

.segment "CODE"
reset:
    sei
    cld
    ldx #$FF
    txs
    inx
    stx PPUCTRL
    stx PPUMASK
    bit PPUSTATUS
@vblank1:
    bit PPUSTATUS
    bpl @vblank1
@vblank2:
    bit PPUSTATUS
    bpl @vblank2
    jsr load_palette
    lda #$FF                ; every sprite off the screen but the paddle's
    ldx #0
@hide:
    sta OAM,x
    inx
    bne @hide
    lda #208
    sta OAM
    lda #1
    sta OAM+1
    lda #120
    sta paddle_x
    lda #$80
    sta PPUCTRL             ; NMI at every vertical blank
    lda #$1E
    sta PPUMASK
main:
    lda frame
@wait:
    cmp frame
    beq @wait
    jsr read_pad
    lda playing
    bne @game
    lda buttons
    and #BUTTON_START
    beq main
    sta playing
    jmp main
@game:
    jsr move_paddle
    jsr fall
    jmp main

load_palette:
    lda #$3F
    sta PPUADDR
    lda #$00
    sta PPUADDR
    ldx #0
@next:
    lda palette,x
    sta PPUDATA
    inx
    cpx #32
    bne @next
    rts

read_pad:
    lda #1
    sta JOYPAD1
    lda #0
    sta JOYPAD1
    ldx #8
@bit:
    lda JOYPAD1
    lsr a
    rol buttons
    dex
    bne @bit
    rts

move_paddle:
    lda buttons
    and #BUTTON_LEFT
    beq @right
    dec paddle_x
    dec paddle_x
@right:
    lda buttons
    and #BUTTON_RIGHT
    beq @clamp
    inc paddle_x
    inc paddle_x
@clamp:
    lda paddle_x
    jsr clamp_x
    sta paddle_x
    rts

; A: an x position; returns it within 8 .. PADDLE_MAX.
clamp_x:
    cmp #8
    bcs @not_left
    lda #8
    rts
@not_left:
    cmp #PADDLE_MAX + 1
    bcc @done
    lda #PADDLE_MAX
@done:
    rts

fall:
    inc drop_y
    lda drop_y
    cmp #200
    bne @out
    jsr caught
    bcc @missed
    lda #5
    jsr score_add
@missed:
    lda #0
    sta drop_y
    lda frame
    sta drop_x
@out:
    rts

; Carry set when the paddle (8 wide) is under drop_x.
caught:
    lda drop_x
    sec
    sbc paddle_x
    cmp #8
    bcc @yes
    clc
    rts
@yes:
    sec
    rts

; score += A (a decimal value below 100), digit pair by digit pair.
score_add:
    ldx #0
    jsr add_decimal
    bcc @done
    lda #1
    ldx #1
    jsr add_decimal
@done:
    rts

; score,X += A in decimal; carry set when it passed 99.
add_decimal:
    clc
    adc score,x
    cmp #100
    bcc @keep
    sbc #100
    sta score,x
    sec
    rts
@keep:
    sta score,x
    clc
    rts

nmi:
    pha
    inc frame
    lda paddle_x
    sta OAM+3
    lda #>OAM
    sta OAMDMA
    pla
    rti

irq:
    rti

.segment "RODATA"
palette:
    .byte $21, $30, $16, $0F,  $21, $30, $16, $0F,  $21, $30, $16, $0F,  $21, $30, $16, $0F
    .byte $21, $30, $16, $0F,  $21, $30, $16, $0F,  $21, $30, $16, $0F,  $21, $30, $16, $0F

.segment "VECTORS"
    .word nmi, reset, irq

.segment "CHARS"
    .res 16, 0                ; tile 0: empty
    .res 8, $FF               ; tile 1: solid, colour 1
    .res 8, 0
    .res 8192 - 32, 0
