; The console's memory map, from the nesdev wiki's "CPU memory map" and
; "Open bus behavior". Result bits, set where the console's behaviour was
; not seen: 0 RAM repeated through $1FFF, 1 open bus at $5000 (the address's
; high byte), 2 open bus at $4018, 3 a port read's bits 5-7 from the bus,
; 4 cartridge RAM at $6000-$7FFF, 5 a write to the program ROM dropped.
.include "machine_common.inc"
status_header

.segment "CODE"
reset:
    machine_start

    lda #$5A            ; RAM at $0123 seen at $0923, $1123, $1923
    sta $0123
    lda #$3C            ; and a write to $1A45 seen at $0245
    sta $1A45
    lda $0923
    eor $1123
    eor $1923           ; $5A once more, then the second pair
    eor $0245
    cmp #$5A ^ $3C
    expect_equal 0

    lda $5000
    cmp #$50
    expect_equal 1

    lda $4018
    cmp #$40
    expect_equal 2

    lda $4016
    and #$E0
    cmp #$40
    expect_equal 3

    lda #$A5
    sta $7FF0
    lda #$96
    sta $6100
    lda $7FF0
    eor $6100
    cmp #$A5 ^ $96
    expect_equal 4

    lda rom_byte
    eor #$FF
    sta rom_byte
    lda rom_byte
    cmp #$11
    expect_equal 5

    machine_finish text

nmi:
irq:
    rti

rom_byte:
    .byte $11
text:
    .byte "bits: 1 RAM mirrors, 2 $5000, 4 $4018, 8 port bits, 16 cartridge RAM, 32 ROM write", $0A, 0

.segment "VECTORS"
    .word nmi, reset, irq
