; The console's APU as a program sees it (the nesdev wiki's "APU Length
; Counter", "APU Frame Counter", "APU DMC", "DMA"). Bits of the result:
;   0  the length table: each of the 32 values counted down by $4017 writes
;      of the 5-step mode, each of which clocks a half frame
;   1  $4017's delay by parity: the 4-step IRQ flag is seen by a read 29832
;      cycles after the write when the write is on one parity, 29833 on the
;      other; of two writes an odd number of cycles apart exactly one read
;      at 29832 sees it; at 29831 neither, at 29833 both
;   2  the read of $4015 that sees the frame IRQ flag clears it
;   3  a $4017 write with the inhibit bit clears it
;   4  the 5-step mode never sets it
;   5  the DMC: its bytes in $4015 bit 4 while the sample plays, its IRQ in
;      bit 7 at the end, cleared by a $4015 write
;   6  the DMC's fetches steal cycles: with a looping sample at the fastest
;      rate the CPU's 29681 cycles after a $4017 write end after the flag
;      (about 68 fetches of 4 cycles), its 29431 before it
;   7  the frame IRQ reaches the CPU: with I clear, one IRQ a sequence, each
;      acknowledged by its handler's $4015 read
; VopNES's machine latches the registers and reads $4015 back: bits 3 and 4
; pass there (its $4015 never shows the flag), the others fail.
.include "machine_timing.inc"
status_header

APUSTATUS = $4015
FRAMECTR  = $4017
R1 = $10                ; the reads of bit 1's six runs
R2 = $11
R3 = $12
R4 = $13
R5 = $14
R6 = $15
IRQS = $16

.segment "CODE"

; Flag cleared, 4-step mode, IRQ allowed: the second write at its STA's last
; cycle (15 cycles after the STA zp before it began).
.macro restart_four_step
    lda #$40
    sta FRAMECTR
    lda #$00
    sta FRAMECTR
.endmacro

; The read of $4015 `k` cycles after the write just made, into `into`.
.macro read_after k, into
    delay (k - 4)
    lda APUSTATUS
    sta into
.endmacro

reset:
    machine_start

    ; ---- 0: the length table ----
    lda #$01
    sta APUSTATUS
    ldy #0
length_next:
    lda #$10            ; not halted
    sta $4000
    tya
    asl
    asl
    asl
    sta $4003
    ldx #0
length_count:
    lda APUSTATUS
    and #$01
    beq length_counted
    lda #$C0            ; 5-step, inhibited: a half frame now
    sta FRAMECTR
    nop
    nop
    nop
    inx
    bne length_count
length_counted:
    txa
    cmp lengths, y
    beq length_fine
    fail_bit 0
length_fine:
    iny
    cpy #32
    bne length_next

    ; ---- 1: the reset's delay by parity ----
    ; Between a read and the next write 15 cycles and the pad: runs 1 and 2,
    ; 3 and 4, 5 and 6 each an odd number of cycles apart.
    restart_four_step
    read_after 29832, R1
    restart_four_step
    read_after 29832, R2
    lda $00             ; 3: 29831 + 15 + 3 is odd
    restart_four_step
    read_after 29831, R3
    lda $00
    restart_four_step
    read_after 29831, R4
    lda $00             ; 29833 + 15 + 3 is odd
    restart_four_step
    read_after 29833, R5
    restart_four_step
    read_after 29833, R6
    lda R1
    eor R2
    and #$40
    beq parity_fail
    lda R3
    ora R4
    and #$40
    bne parity_fail
    lda R5
    and R6
    and #$40
    bne parity_fine
parity_fail:
    fail_bit 1
parity_fine:

    ; ---- 2, 3: the flag's clears ----
    restart_four_step
    delay 30000
    lda APUSTATUS
    and #$40
    beq read_fail       ; set by now
    lda APUSTATUS
    and #$40
    beq read_fine       ; the read before cleared it
read_fail:
    fail_bit 2
read_fine:
    restart_four_step
    delay 30000
    lda #$40
    sta FRAMECTR
    lda APUSTATUS
    and #$40
    beq inhibit_fine
    fail_bit 3
inhibit_fine:
    lda APUSTATUS       ; the flag's state apart, a set bit reads as set
    lda #$40
    sta FRAMECTR

    ; ---- 4: the 5-step mode ----
    lda #$80
    sta FRAMECTR
    delay 40000
    delay 40000
    lda APUSTATUS
    and #$40
    beq five_fine
    fail_bit 4
five_fine:

    ; ---- 5: a sample's bytes and its IRQ ----
    lda #$8F            ; IRQ, no loop, 54 cycles a bit
    sta $4010
    lda #$00
    sta $4012           ; $C000
    lda #$01
    sta $4013           ; 17 bytes: about 7,400 cycles
    lda #$10
    sta APUSTATUS
    lda APUSTATUS
    and #$90
    cmp #$10            ; playing, no IRQ yet
    bne dmc_fail
    delay 9000
    lda APUSTATUS
    and #$90
    cmp #$80            ; over, its IRQ
    bne dmc_fail
    lda #$00
    sta APUSTATUS
    lda APUSTATUS
    and #$90
    beq dmc_fine
dmc_fail:
    fail_bit 5
dmc_fine:

    ; ---- 6: the fetches' stolen cycles ----
    lda #$4F            ; loop, 54 cycles a bit
    sta $4010
    lda #$10
    sta APUSTATUS
    restart_four_step
    read_after 29681, R1    ; 150 cycles early, plus what the fetches took
    restart_four_step
    read_after 29431, R2    ; 400 early
    lda #$00
    sta APUSTATUS
    lda R1
    and #$40
    beq steal_fail
    lda R2
    and #$40
    beq steal_fine
steal_fail:
    fail_bit 6
steal_fine:

    ; ---- 7: the IRQ ----
    lda #0
    sta IRQS
    restart_four_step
    cli
    delay 40000
    delay 40000         ; 80000 cycles: the flags of 29832 and 59662
    sei
    lda IRQS
    cmp #2
    beq irq_fine
    fail_bit 7
irq_fine:

    lda #$40
    sta FRAMECTR
    machine_finish text

irq:
    pha
    lda APUSTATUS
    inc IRQS
    pla
nmi:
    rti

; "APU Length Counter": the values of the 5-bit index.
lengths:
    .byte 10, 254, 20, 2, 40, 4, 80, 6, 160, 8, 60, 10, 14, 12, 26, 14
    .byte 12, 16, 24, 18, 48, 20, 96, 22, 192, 24, 72, 26, 16, 28, 32, 30

text:
    .byte "APU: lengths, $4017 parity, IRQ clears, 5-step, DMC IRQ, DMC steals, IRQ", $0A, 0

.segment "VECTORS"
    .word nmi, reset, irq
