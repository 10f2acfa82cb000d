; The APU's power-on and reset states (the nesdev wiki's "CPU power up
; state", "APU Frame Counter"). The first start checks power-on's and sets
; the APU going, then asks for a reset ($81); the second start checks what
; the reset left. Bits of the result:
;   0  after the reset $4015 shows no length counter and no DMC bytes (the
;      reset writes $4015 with 0)
;   1  the reset keeps the frame counter's mode: the 5-step mode written
;      before it sets no IRQ flag after it
;   2  the reset clears the DMC's IRQ flag
;   3  before the reset: the four length counters, the sample over and its
;      IRQ, as written
;   4  power-on's frame counter: the 4-step mode with its IRQ, the flag set
;      30000 cycles after power-on
; VopNES's machine reads its latch back at $4015: bits 0, 3 and 4 fail
; there.
.include "machine_timing.inc"
status_header

APUSTATUS = $4015
FRAMECTR  = $4017
MARK      = $6010
FIRST     = $6012        ; the first start's failures
MARKED    = $A5

.segment "CODE"

reset:
    status_init
    lda MARK
    cmp #MARKED
    bne first_start
    jmp after_reset

first_start:
    lda #0
    sta FAILS
    status_set $80
    status_signature
    delay 30000
    lda APUSTATUS
    and #$40
    bne power_on_fine
    fail_bit 4
power_on_fine:
    lda #$0F
    sta APUSTATUS
    lda #$30            ; halted: the lengths stay
    sta $4000
    sta $4004
    sta $400C
    lda #$FF
    sta $4008
    lda #$08            ; length 254 each
    sta $4003
    sta $4007
    sta $400B
    sta $400F
    lda #$8F            ; a one-byte sample with its IRQ
    sta $4010
    lda #$00
    sta $4013
    lda #$1F
    sta APUSTATUS
    delay 2000
    lda APUSTATUS
    and #$9F
    cmp #$8F
    beq before_fine
    fail_bit 3
before_fine:
    lda #$80            ; 5-step, IRQ allowed
    sta FRAMECTR
    lda FAILS
    sta FIRST
    lda #MARKED
    sta MARK
    status_set $81
forever:
    jmp forever

after_reset:
    status_set $80
    lda FIRST
    sta FAILS
    lda APUSTATUS
    tax
    and #$1F
    beq silenced
    fail_bit 0
silenced:
    txa
    and #$80
    beq dmc_irq_cleared
    fail_bit 2
dmc_irq_cleared:
    delay 40000
    delay 40000
    lda APUSTATUS
    and #$40
    beq mode_kept
    fail_bit 1
mode_kept:
    machine_finish text

nmi:
irq:
    rti

text:
    .byte "APU: after reset silenced, mode kept, DMC IRQ cleared; before it; power-on", $0A, 0

.segment "VECTORS"
    .word nmi, reset, irq
