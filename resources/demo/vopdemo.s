; VopNES demo: a city skyline at night scrolls sideways under a status bar
; that stays still. The d-pad moves the little figure, A and B cycle the
; colours of the city, Start pauses.
;
; How a frame goes on this machine: the picture is composed from whole tiles
; when the visible part of the frame has run, then the vertical-blank
; interrupt comes, then 25 lines of vertical blank, then 239 lines of picture
; time, 115 CPU cycles a line. The first $2005 write of a frame draws the tile
; rows above the current line at once with horizontal scroll 0, and the rest
; of the frame is drawn with the new scroll. So:
;   - in vertical blank: sprite DMA, palette and status text, and a $2005
;     write that moves the split start back to line 8;
;   - then a counted wait to line SPLIT_LINE of the picture, and the real
;     split: rows 1-3 (the status bar) with scroll 0, rows 4-29 (the city)
;     with the city's scroll, from whichever name table that scroll is in;
;   - then the game itself, in what is left of the picture time.
; The split start never goes below line 8, so tile row 0 is never drawn: the
; bar's top row stays the backdrop colour, a thin strip of sky above it.
; Nothing here relies on the sprite-0 flag; the split is timed by counting
; cycles (every instruction has a fixed cost, branches 3).
;
; A short tune plays over and over (the melody on pulse 1, the bass on the
; triangle) and a chirp on pulse 2 goes with each change of colours. This
; machine latches the sound registers and stays silent; the console plays
; them. The console's PPU also ignores its registers for about a frame
; after power-on, so the start waits for two vertical blanks before it
; touches the PPU, as the console's games do.

; ---------------------------------------------------------------- header

.segment "HEADER"
    ; header byte 6 bit 0 set: $2000 and $2400 are two tables side by side,
    ; a 512-pixel-wide plane for the city
    .byte "NES", $1A, 2, 1, $01, $00
    .res 8, 0

; ---------------------------------------------------------------- machine

PPUCTRL   = $2000
PPUMASK   = $2001
PPUSTATUS = $2002
PPUSCROLL = $2005
PPUADDR   = $2006
PPUDATA   = $2007
OAMDMA    = $4014
JOY1      = $4016

SQ1_VOL   = $4000
SQ1_SWEEP = $4001
SQ1_LO    = $4002
SQ1_HI    = $4003
SQ2_VOL   = $4004
SQ2_SWEEP = $4005
SQ2_LO    = $4006
SQ2_HI    = $4007
TRI_LINEAR = $4008
TRI_LO    = $400A
TRI_HI    = $400B
SND_CHN   = $4015
FRAME_CTR = $4017

OAM       = $0200               ; the sprite page, copied by DMA every frame

CTRL_NMI   = $80
CTRL_TALL  = $20                ; 8 x 16 sprites
CTRL_DOWN  = $04                ; $2007 steps 32: name-table columns
CTRL_FRAME = CTRL_NMI | CTRL_TALL
MASK_SHOW  = $1E                ; background and sprites, left columns too

; the controller byte as read: A first, Right last
BTN_A      = $80
BTN_B      = $40
BTN_SELECT = $20
BTN_START  = $10
BTN_UP     = $08
BTN_DOWN   = $04
BTN_LEFT   = $02
BTN_RIGHT  = $01

; ---------------------------------------------------------------- sound

SOUND_ON     = $07              ; both pulses and the triangle
FRAME_NO_IRQ = $40              ; the frame counter's 4 steps, no IRQ
SWEEP_OFF    = $08              ; negated, so that no period is muted
PULSE_NOTE   = $83              ; duty 1/2, an envelope falling every 4th quarter frame
PULSE_QUIET  = $30              ; volume 0, held
TRI_HOLD     = $FF              ; the linear counter held at its longest
LENGTH_LONG  = $08              ; length index 1: 254 half frames
TUNE_FRAMES  = 8                ; frames a step of the tune
CHIRP_VOL    = $84              ; duty 1/2, an envelope falling every 5th quarter frame
CHIRP_SWEEP  = $9A              ; on, every 2nd half frame, negated, shift 2: rising
CHIRP_PERIOD = $0100
CHIRP_LENGTH = $20              ; length index 4: 40 half frames

; ---------------------------------------------------------------- timing

CYCLES_PER_LINE = 115
VBLANK_CYCLES   = 2875
; A split at line L draws the rows up to, not including, (L / 8 + 8) / 8:
; rows 1-3 need L from 192 on. The earlier it comes, the more of the picture
; time is left for the game after it.
.ifndef SPLIT_LINE
SPLIT_LINE = 200
.endif
; Cycles from the interrupt to the $2005 write, not counting the wait, as
; counted by hand: the handler and the flag loop (17-20), clearing the flag
; and the vertical-blank work (630), the write's own load and store (7).
VBLANK_WORK = 655
DELAY_CYCLES = VBLANK_CYCLES + SPLIT_LINE * CYCLES_PER_LINE + CYCLES_PER_LINE / 2 - VBLANK_WORK
; the wait: ldy, then DELAY_OUTER rounds of (ldx, 255 x (dex, bne), dey, bne),
; then ldx and DELAY_FINE x (dex, bne)
DELAY_ROUND = 2 + 255 * 5 + 5
DELAY_OUTER = (DELAY_CYCLES - 4) / DELAY_ROUND
DELAY_FINE  = ((DELAY_CYCLES - 4) - DELAY_OUTER * DELAY_ROUND) / 5
.assert DELAY_OUTER > 0 && DELAY_OUTER < 256, error, "split wait out of range"
.assert DELAY_FINE > 0 && DELAY_FINE < 256, error, "split wait out of range"
.assert SPLIT_LINE >= 192 && SPLIT_LINE <= 230, error, "the split must draw rows 1-3"

; ---------------------------------------------------------------- layout

; tiles of pattern table 0 (the background, and the top halves of sprites)
TILE_BLANK    = $00
TILE_BAR_EDGE = $02
TILE_STAR1    = $03             ; TILE_STAR1 + 1 is the second star
TILE_ROOF     = $05
TILE_LIT      = $06
TILE_DARK     = $07
TILE_ANTENNA  = $08
TILE_KERB     = $09
TILE_DASH     = $0A
TILE_ROAD     = $0B
; text uses the ASCII codes: ' ' is the bar's plain fill, '0'-'9', ':', 'A'-'Z'
TILE_PLAYER   = $80             ; with its lower half in pattern table 1
TILE_UFO      = $81
TILE_BAT_UP   = $82
TILE_BAT_DOWN = $83

COUNTER_AT = $2020 + 26         ; row 1, five digits
PAUSE_AT   = $2040 + 25         ; row 2, six letters
ROAD_ATTR  = $0F                ; rows 28-29 in group 3

; the field: below the status bar (lines 32-239), inside the screen
PLAYER_START_X = 124
PLAYER_START_Y = 159            ; OAM Y: the figure's top line is 160
PLAYER_MIN_Y   = 31
PLAYER_MAX_Y   = 223
PLAYER_MAX_X   = 248
CRITTERS       = 6              ; three saucers in front, three bats behind
CRIT_MIN_X     = 2
CRIT_MAX_X     = 246
CRIT_MIN_Y     = 40
CRIT_MAX_Y     = 196
LIT_ODDS       = 9              ; of 16 windows are lit

; ---------------------------------------------------------------- variables

.segment "ZEROPAGE"
nmiFlag:   .res 1               ; set by the interrupt: a vertical blank began
pad:       .res 1               ; buttons held
padPrev:   .res 1
pressed:   .res 1               ; buttons that went down this frame
paused:    .res 1
theme:     .res 1               ; 0-3, the city's colours
tick:      .res 1               ; frames played
scrollLo:  .res 1               ; the city's scroll, 0-511
scrollHi:  .res 1
playerX:   .res 1
playerY:   .res 1
critX:     .res CRITTERS
critY:     .res CRITTERS
critDX:    .res CRITTERS        ; +1 or -1
critDY:    .res CRITTERS
batTile:   .res 1
digits:    .res 5               ; the frame counter as tiles, most significant first
pauseText: .res 6
tuneStep:  .res 1               ; the tune's next step (16 steps, over and over)
tuneLeft:  .res 1               ; frames until it
palette:   .res 32              ; written to the PPU in every vertical blank
; set-up scratch
column:    .res 1
lot:       .res 1
top:       .res 1
skyHash:   .res 1
wallHash:  .res 1
table:     .res 1
temp:      .res 1
attrRow:   .res 8

; ---------------------------------------------------------------- start-up

.segment "CODE"

reset:
    sei
    cld
    ldx #$FF
    txs
    lda #0
    sta PPUCTRL
    sta PPUMASK
    bit PPUSTATUS               ; a vertical blank flag left from before
:   bit PPUSTATUS               ; the first vertical blank
    bpl :-

    ; RAM keeps its contents over a reset here: clear what we use
    ldx #0
    txa
:   sta $00,x
    inx
    bne :-
    lda #$F0                    ; below the picture: hidden
:   sta OAM,x
    inx
    bne :-
:   bit PPUSTATUS               ; the second: the PPU takes writes now
    bpl :-
    jsr startSound

    jsr drawCity
    jsr drawBar
    jsr drawAttributes

    ldx #31
:   lda basePalette,x
    sta palette,x
    dex
    bpl :-
    jsr loadTheme

    lda #PLAYER_START_X
    sta playerX
    lda #PLAYER_START_Y
    sta playerY
    ldx #CRITTERS - 1
:   lda critStart,x
    sta critX,x
    lda critStart + CRITTERS,x
    sta critY,x
    lda critStart + 2 * CRITTERS,x
    sta critDX,x
    lda critStart + 3 * CRITTERS,x
    sta critDY,x
    dex
    bpl :-
    lda #TILE_BAT_UP
    sta batTile
    ldx #4
    lda #'0'
:   sta digits,x
    dex
    bpl :-
    jsr setPauseText
    jsr buildOam

    lda #MASK_SHOW
    sta PPUMASK
    lda #CTRL_FRAME
    sta PPUCTRL

; ---------------------------------------------------------------- frame loop

main:
    lda nmiFlag
    beq main
    lda #0
    sta nmiFlag

    ; vertical blank: everything here takes the same time every frame
    lda #>OAM
    sta OAMDMA
    bit PPUSTATUS
    lda #$3F
    sta PPUADDR
    lda #$00
    sta PPUADDR
    ldx #0
:   lda palette,x
    sta PPUDATA
    inx
    cpx #32
    bne :-
    lda #>COUNTER_AT
    sta PPUADDR
    lda #<COUNTER_AT
    sta PPUADDR
    .repeat 5, i
    lda digits + i
    sta PPUDATA
    .endrepeat
    lda #>PAUSE_AT
    sta PPUADDR
    lda #<PAUSE_AT
    sta PPUADDR
    .repeat 6, i
    lda pauseText + i
    sta PPUDATA
    .endrepeat
    ; a first $2005 write now leaves the split start at line 8, so that the
    ; split below draws the bar's rows again
    lda #0
    sta PPUSCROLL
    sta PPUSCROLL
    lda #CTRL_FRAME             ; the bar is in table 0
    sta PPUCTRL

    ; wait until the beam is well past the bar
    ldy #DELAY_OUTER
@round:
    ldx #255
:   dex
    bne :-
    dey
    bne @round
    ldx #DELAY_FINE
:   dex
    bne :-

    ; the split: the bar above stays at scroll 0, the city below scrolls
    lda scrollLo
    sta PPUSCROLL
    lda #0
    sta PPUSCROLL
    lda scrollHi
    ora #CTRL_FRAME
    sta PPUCTRL

    jsr update
    jmp main

nmi:
    inc nmiFlag
irq:
    rti

; ---------------------------------------------------------------- the game

update:
    jsr playTune
    jsr readPad
    lda padPrev
    eor #$FF
    and pad
    sta pressed
    lda pad
    sta padPrev

    lda pressed
    and #BTN_START
    beq @noStart
    lda paused
    eor #1
    sta paused
    jsr setPauseText
@noStart:
    lda pressed
    and #BTN_A
    beq @noA
    inc theme
    jsr loadTheme
    jsr chirp
@noA:
    lda pressed
    and #BTN_B
    beq @noB
    dec theme
    jsr loadTheme
    jsr chirp
@noB:
    lda paused
    beq @play
    rts
@play:
    inc tick
    lda tick
    and #1
    beq @noScroll               ; the city moves every second frame
    inc scrollLo
    bne @noScroll
    lda scrollHi
    eor #1
    sta scrollHi
@noScroll:
    jsr movePlayer
    jsr moveCritters
    jsr countFrame
    jmp buildOam

; ---------------------------------------------------------------- sound

startSound:
    lda #SOUND_ON
    sta SND_CHN
    lda #FRAME_NO_IRQ
    sta FRAME_CTR
    lda #SWEEP_OFF
    sta SQ1_SWEEP
    lda #TRI_HOLD
    sta TRI_LINEAR
    rts

; a step of the tune every TUNE_FRAMES frames: a melody note (or a rest) and,
; every second step, the bass's next note
playTune:
    lda tuneLeft
    bne @wait
    lda #TUNE_FRAMES
    sta tuneLeft
    lda tuneStep
    and #15
    asl a
    tax
    lda tuneMelody,x
    ora tuneMelody + 1,x
    beq @rest
    lda #PULSE_NOTE
    sta SQ1_VOL
    lda tuneMelody,x
    sta SQ1_LO
    lda tuneMelody + 1,x
    ora #LENGTH_LONG
    sta SQ1_HI
    jmp @bass
@rest:
    lda #PULSE_QUIET
    sta SQ1_VOL
@bass:
    lda tuneStep
    and #1
    bne @next
    lda tuneStep
    and #14                     ; the bass note's word: step / 2
    tax
    lda tuneBass,x
    sta TRI_LO
    lda tuneBass + 1,x
    ora #LENGTH_LONG
    sta TRI_HI
@next:
    inc tuneStep
@wait:
    dec tuneLeft
    rts

; the effect of a change of colours: a short chirp rising on pulse 2
chirp:
    lda #CHIRP_VOL
    sta SQ2_VOL
    lda #CHIRP_SWEEP
    sta SQ2_SWEEP
    lda #<CHIRP_PERIOD
    sta SQ2_LO
    lda #>CHIRP_PERIOD | CHIRP_LENGTH
    sta SQ2_HI
    rts

; pad = the eight buttons of port 1, A in bit 7 down to Right in bit 0
readPad:
    lda #1
    sta JOY1
    lda #0
    sta JOY1
    ldx #8
:   lda JOY1
    lsr a
    rol pad
    dex
    bne :-
    rts

; one pixel a frame while a direction is held
movePlayer:
    lda pad
    and #BTN_RIGHT
    beq @notRight
    lda playerX
    cmp #PLAYER_MAX_X
    bcs @notRight
    inc playerX
@notRight:
    lda pad
    and #BTN_LEFT
    beq @notLeft
    lda playerX
    beq @notLeft
    dec playerX
@notLeft:
    lda pad
    and #BTN_UP
    beq @notUp
    lda playerY
    cmp #PLAYER_MIN_Y + 1
    bcc @notUp
    dec playerY
@notUp:
    lda pad
    and #BTN_DOWN
    beq @notDown
    lda playerY
    cmp #PLAYER_MAX_Y
    bcs @notDown
    inc playerY
@notDown:
    rts

; the saucers and bats drift one pixel every second frame and bounce off
; the edges of the field
moveCritters:
    lda tick
    and #1
    bne :+
    rts
:   ldx #CRITTERS - 1
@next:
    lda critX,x
    clc
    adc critDX,x
    cmp #CRIT_MIN_X
    bcc @bounceX
    cmp #CRIT_MAX_X + 1
    bcs @bounceX
    sta critX,x
    jmp @moveY
@bounceX:
    lda #0
    sec
    sbc critDX,x
    sta critDX,x
@moveY:
    lda critY,x
    clc
    adc critDY,x
    cmp #CRIT_MIN_Y
    bcc @bounceY
    cmp #CRIT_MAX_Y + 1
    bcs @bounceY
    sta critY,x
    jmp @done
@bounceY:
    lda #0
    sec
    sbc critDY,x
    sta critDY,x
@done:
    dex
    bpl @next
    lda tick                    ; the bats flap their wings
    and #$10
    beq :+
    lda #TILE_BAT_DOWN - TILE_BAT_UP
:   clc
    adc #TILE_BAT_UP
    sta batTile
    rts

countFrame:
    ldx #4
:   inc digits,x
    lda digits,x
    cmp #'9' + 1
    bne @done
    lda #'0'
    sta digits,x
    dex
    bpl :-
@done:
    rts

; the sprite page: the figure in entry 0, the critters after it
buildOam:
    lda playerY
    sta OAM + 0
    lda #TILE_PLAYER
    sta OAM + 1
    lda #0
    sta OAM + 2
    lda playerX
    sta OAM + 3
    ldx #0
    ldy #4
@next:
    lda critY,x
    sta OAM,y
    lda #TILE_UFO
    cpx #3
    bcc :+
    lda batTile
:   sta OAM + 1,y
    lda critAttr,x
    sta OAM + 2,y
    lda critX,x
    sta OAM + 3,y
    iny
    iny
    iny
    iny
    inx
    cpx #CRITTERS
    bne @next
    rts

setPauseText:
    ldx #5
    lda paused
    beq @blank
:   lda pauseWord,x
    sta pauseText,x
    dex
    bpl :-
    rts
@blank:
    lda #' '
:   sta pauseText,x
    dex
    bpl :-
    rts

; the city's colours from theme (taken modulo 4)
loadTheme:
    lda theme
    and #3
    sta theme
    tax
    ldy themeStart,x
    lda themes,y                ; the sky is the backdrop of all eight sets
    ldx #28
:   sta palette,x
    dex
    dex
    dex
    dex
    bpl :-
    ldx #0
:   lda themes + 1,y
    sta temp
    tya
    pha
    ldy themeSlot,x
    lda temp
    sta palette,y
    pla
    tay
    iny
    inx
    cpx #9
    bne :-
    rts

; ---------------------------------------------------------------- drawing at start

; Both name tables, one column at a time from top to bottom: sky with stars,
; a building of the column's lot, the road.
drawCity:
    lda #CTRL_DOWN
    sta PPUCTRL
    lda #0
    sta column
@column:
    lda column
    and #$20
    beq :+
    lda #$04
:   ora #$20
    sta PPUADDR
    lda column
    and #$1F
    sta PPUADDR
    lda column
    lsr a
    tax
    lda lots,x
    sta lot
    and #$1F
    sta temp
    lda #28
    sec
    sbc temp
    sta top                     ; the roof's row; 28 for an empty lot
    lda column                  ; two running hashes for stars and windows
    asl a
    asl a
    clc
    adc column
    sta skyHash
    lda column
    asl a
    asl a
    asl a
    sec
    sbc column
    sta wallHash
    ldy #0
@row:
    jsr cityTile
    sta PPUDATA
    lda skyHash
    clc
    adc #3
    sta skyHash
    lda wallHash
    clc
    adc #11
    sta wallHash
    iny
    cpy #30
    bne @row
    inc column
    lda column
    cmp #64
    bne @column
    rts

; the tile at row Y of the current column
cityTile:
    cpy #4
    bcs :+
    lda #TILE_BLANK             ; the bar's rows; table 0 gets the bar after this
    rts
:   cpy #28
    bne :+
    lda #TILE_KERB
    rts
:   cpy #29
    bne @field
    lda column
    and #2
    beq :+
    lda #TILE_ROAD
    rts
:   lda #TILE_DASH
    rts
@field:
    tya
    cmp top
    beq @roof
    bcs @wall
    clc
    adc #1
    cmp top
    bne @sky
    lda lot                     ; just above the roof: an antenna on some
    bpl @sky
    lda column
    and #1
    bne @sky
    lda #TILE_ANTENNA
    rts
@sky:
    lda skyHash
    and #63
    tax
    lda noise,x
    cmp #2
    bcs :+
    adc #TILE_STAR1             ; noise 0 or 1: one of the stars
    rts
:   lda #TILE_BLANK
    rts
@roof:
    lda #TILE_ROOF
    rts
@wall:
    lda wallHash
    and #63
    tax
    lda noise,x
    cmp #LIT_ODDS
    bcs :+
    lda #TILE_LIT
    rts
:   lda #TILE_DARK
    rts

; rows 1-3 of table 0: the two lines of text and the bar's lower edge
drawBar:
    lda #0
    sta PPUCTRL
    lda #$20
    sta PPUADDR
    lda #$20
    sta PPUADDR
    ldx #0
:   lda barText,x
    sta PPUDATA
    inx
    cpx #64
    bne :-
    lda #TILE_BAR_EDGE
    ldx #32
:   sta PPUDATA
    dex
    bne :-
    rts

; attribute tables: the bar in group 0, each lot's 16-pixel column in its
; building's group, the road in group 3
drawAttributes:
    lda #0
    sta PPUCTRL
    sta table
@table:
    ldx #0
@byte:
    txa                         ; lot = table * 16 + byte * 2
    asl a
    sta temp
    lda table
    asl a
    asl a
    asl a
    asl a
    ora temp
    tay
    lda lots + 1,y              ; right-hand group, two bits up
    lsr a
    lsr a
    lsr a
    and #$0C
    sta temp
    lda lots,y
    lsr a
    lsr a
    lsr a
    lsr a
    lsr a
    and #$03
    ora temp
    sta temp                    ; the same for the lower pair of rows
    asl a
    asl a
    asl a
    asl a
    ora temp
    sta attrRow,x
    inx
    cpx #8
    bne @byte
    lda table
    asl a
    asl a
    ora #$23
    sta PPUADDR
    lda #$C0
    sta PPUADDR
    lda #0
    ldx #8
:   sta PPUDATA
    dex
    bne :-
    ldy #6
@rows:
    ldx #0
:   lda attrRow,x
    sta PPUDATA
    inx
    cpx #8
    bne :-
    dey
    bne @rows
    lda #ROAD_ATTR
    ldx #8
:   sta PPUDATA
    dex
    bne :-
    inc table
    lda table
    cmp #2
    bne @table
    rts

; ---------------------------------------------------------------- data

.segment "RODATA"

barText:
    ;      0         1         2         3
    ;      01234567890123456789012345678901
    .byte " VOPNES DEMO        FRAME 00000 "
    .byte " A:COLOURS  START:PAUSE         "
.assert * - barText = 64, error, "two rows of 32"

pauseWord:
    .byte "PAUSED"

; the palette: bar, then the city's three sets (filled from a theme), then
; the figure (white and red), the saucers, the bats and a spare set
basePalette:
    .byte $0F, $02, $0F, $20
    .byte $0F, $00, $00, $00
    .byte $0F, $00, $00, $00
    .byte $0F, $00, $00, $00
    .byte $0F, $30, $16, $0F
    .byte $0F, $2C, $10, $28
    .byte $0F, $14, $04, $28
    .byte $0F, $00, $10, $20

; a theme: the sky (backdrop), then wall, edge and light of the three sets
themes:
    .byte $0F, $07, $08, $28, $03, $02, $38, $10, $2D, $27   ; night
    .byte $03, $15, $05, $38, $1C, $0C, $28, $18, $08, $37   ; dusk
    .byte $21, $26, $17, $31, $2A, $1A, $31, $10, $00, $28   ; day
    .byte $0F, $14, $04, $3C, $1B, $0B, $39, $11, $01, $24   ; neon
themeStart:
    .byte 0, 10, 20, 30
themeSlot:
    .byte 5, 6, 7, 9, 10, 11, 13, 14, 15

; the skyline, one byte per two columns: height in tiles (bits 0-4),
; palette group (bits 5-6), an antenna on the roof (bit 7)
.define LOT(height, group, antenna) .byte (height) | ((group) << 5) | ((antenna) << 7)
lots:
    LOT  6, 1, 0
    LOT 11, 2, 0
    LOT 11, 2, 1
    LOT  4, 3, 0
    LOT  0, 1, 0
    LOT 15, 3, 1
    LOT 15, 3, 0
    LOT  8, 1, 0
    LOT 12, 2, 0
    LOT  5, 1, 0
    LOT  5, 1, 0
    LOT 17, 3, 1
    LOT  9, 2, 0
    LOT  0, 1, 0
    LOT  7, 3, 0
    LOT 10, 1, 1
    LOT 13, 2, 0
    LOT  6, 3, 0
    LOT  3, 1, 0
    LOT 18, 2, 1
    LOT 18, 2, 0
    LOT  8, 3, 0
    LOT  0, 1, 0
    LOT 10, 1, 0
    LOT 14, 3, 1
    LOT  4, 2, 0
    LOT  9, 1, 0
    LOT  9, 1, 0
    LOT 12, 3, 0
    LOT  0, 2, 0
    LOT  6, 2, 0
    LOT 16, 1, 1
.assert * - lots = 32, error, "32 lots across the 512-pixel plane"

; 64 scrambled numbers 0-15 for stars and lit windows
noise:
    .repeat 64, i
    .byte ((i * 37 + 11) ^ (i * i * 5 + (i >> 2))) & 15
    .endrepeat

; the tune's timer periods (the CPU's clock / 16 / the pitch - 1 for a
; pulse, / 32 for the triangle), 0 for a rest
tuneMelody:                     ; E5 G5 A5 G5 E5 D5 C5 D5 E5 - G5 A5 C6 A5 G5 -
    .word 169, 142, 126, 142, 169, 189, 213, 189
    .word 169, 0, 142, 126, 106, 126, 142, 0
tuneBass:                       ; C3 C3 A2 A2 F2 F2 G2 G2
    .word 427, 427, 507, 507, 640, 640, 570, 570

; the critters: x, y, x step, y step; then their sprite attributes
critStart:
    .byte  40, 120, 200,  70, 150, 230
    .byte  60, 100, 150,  90, 130, 170
    .byte   1, $FF,   1, $FF,   1, $FF
    .byte   1,   1, $FF, $FF,   1, $FF
critAttr:
    .byte $01, $01, $01         ; saucers: set 1, in front
    .byte $22, $22, $22         ; bats: set 2, behind the background

.segment "VECTORS"
    .word nmi, reset, irq

; ---------------------------------------------------------------- tiles

; A tile from eight rows of eight pixels: '.' 0 (see-through), '1', '2', '3'.
.macro planeByte row, plane
    .local bits
    bits .set 0
    .repeat 8, i
        .if (.strat(row, i) = '1' + plane) .or (.strat(row, i) = '3')
            bits .set bits | ($80 >> i)
        .endif
    .endrepeat
    .byte bits
.endmacro
.macro tile r0, r1, r2, r3, r4, r5, r6, r7
    .repeat 2, plane
    planeByte r0, plane
    planeByte r1, plane
    planeByte r2, plane
    planeByte r3, plane
    planeByte r4, plane
    planeByte r5, plane
    planeByte r6, plane
    planeByte r7, plane
    .endrepeat
.endmacro

; A letter for the bar from seven rows of five: '#' is the letter (colour 3)
; on the bar's fill (colour 1), with a shadow (colour 2) one pixel right and
; down of it. The letter sits in columns 1-5 and rows 0-6 of the tile.
.macro glyphRow name, row
    .assert .strlen(row) = 5, error, "glyph rows are five wide"
    name .set 0
    .repeat 5, i
        .if .strat(row, i) = '#'
            name .set name | ($40 >> i)
        .endif
    .endrepeat
.endmacro
.macro glyph r0, r1, r2, r3, r4, r5, r6
    glyphRow g0, r0
    glyphRow g1, r1
    glyphRow g2, r2
    glyphRow g3, r3
    glyphRow g4, r4
    glyphRow g5, r5
    glyphRow g6, r6
    s1 .set (g0 >> 1) & ~g1 & $FF
    s2 .set (g1 >> 1) & ~g2 & $FF
    s3 .set (g2 >> 1) & ~g3 & $FF
    s4 .set (g3 >> 1) & ~g4 & $FF
    s5 .set (g4 >> 1) & ~g5 & $FF
    s6 .set (g5 >> 1) & ~g6 & $FF
    s7 .set (g6 >> 1)
    .byte $FF, ~s1 & $FF, ~s2 & $FF, ~s3 & $FF, ~s4 & $FF, ~s5 & $FF, ~s6 & $FF, ~s7 & $FF
    .byte g0, g1 | s1, g2 | s2, g3 | s3, g4 | s4, g5 | s5, g6 | s6, s7
.endmacro

.segment "CHARS"
patterns:
.macro atTile number
    .assert * - patterns <= (number) * 16, error, "tiles overlap"
    .res (number) * 16 - (* - patterns), 0
.endmacro

; ---- pattern table 0

atTile TILE_BLANK
    tile "........", "........", "........", "........", "........", "........", "........", "........"
atTile TILE_BAR_EDGE
    tile "11111111", "11111111", "11111111", "11111111", "11111111", "33333333", "22222222", "22222222"
atTile TILE_STAR1
    tile "........", "........", "........", "........", ".....3..", "........", "........", "........"
    tile "........", "..3.....", ".323....", "..3.....", "........", "........", "........", "........"
atTile TILE_ROOF
    tile "22222222", "11111111", "11111111", "11111111", "11111111", "11111111", "11111111", "22222222"
atTile TILE_LIT
    tile "11111111", "12222221", "12333321", "12333321", "12333321", "12222221", "11111111", "22222222"
atTile TILE_DARK
    tile "11111111", "12222221", "12....21", "12....21", "12....21", "12222221", "11111111", "22222222"
atTile TILE_ANTENNA
    tile "....3...", "....2...", "....2...", "...222..", "....2...", "....2...", "...222..", "..22222."
atTile TILE_KERB
    tile "11111111", "11111111", "22222222", "22222222", "22222222", "22222222", "22222222", "22222222"
atTile TILE_DASH
    tile "22222222", "22222222", "22222222", "33333333", "22222222", "22222222", "22222222", "22222222"
atTile TILE_ROAD
    tile "22222222", "22222222", "22222222", "22222222", "22222222", "22222222", "22222222", "22222222"

atTile ' '
    glyph ".....", ".....", ".....", ".....", ".....", ".....", "....."
atTile '0'
    glyph ".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."
    glyph "..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."
    glyph ".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"
    glyph "#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."
    glyph "...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."
    glyph "#####", "#....", "####.", "....#", "....#", "#...#", ".###."
    glyph "..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."
    glyph "#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."
    glyph ".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."
    glyph ".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."
    glyph ".....", "..#..", "..#..", ".....", "..#..", "..#..", "....."
atTile 'A'
    glyph ".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"
    glyph "####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."
    glyph ".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."
    glyph "###..", "#..#.", "#...#", "#...#", "#...#", "#..#.", "###.."
    glyph "#####", "#....", "#....", "####.", "#....", "#....", "#####"
    glyph "#####", "#....", "#....", "####.", "#....", "#....", "#...."
    glyph ".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"
    glyph "#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"
    glyph ".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."
    glyph "..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."
    glyph "#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"
    glyph "#....", "#....", "#....", "#....", "#....", "#....", "#####"
    glyph "#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"
    glyph "#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"
    glyph ".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."
    glyph "####.", "#...#", "#...#", "####.", "#....", "#....", "#...."
    glyph ".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"
    glyph "####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"
    glyph ".####", "#....", "#....", ".###.", "....#", "....#", "####."
    glyph "#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."
    glyph "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."
    glyph "#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."
    glyph "#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."
    glyph "#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"
    glyph "#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."
    glyph "#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"

; sprites: colour 1 white, 2 red, 3 black for the figure
atTile TILE_PLAYER
    tile "..2222..", ".222222.", ".111111.", ".131131.", ".111111.", "..1331..", "...11...", ".222222."
    ; a saucer
    tile "...11...", "..1111..", ".222222.", "22322322", ".222222.", "..3..3..", "........", "........"
    ; a bat, wings up, then down
    tile "1......1", "11....11", "111..111", ".111111.", "..1331..", "...11...", "........", "........"
    tile "........", "...11...", "..1331..", ".111111.", "111..111", "11....11", "1......1", "........"

; ---- pattern table 1: the lower halves of the 8 x 16 sprites

atTile $100 + TILE_PLAYER
    tile "22222222", "21222212", "21222212", "..2222..", "..1..1..", "..1..1..", ".33..33.", "........"
    ; the saucers and bats keep their lower halves empty: they look 8 x 8
atTile $200
