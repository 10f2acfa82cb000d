; Two builds of one program of the same size: this image, and (assembled
; with MOVED) one whose code starts a byte later, whose debug file
; (dbg_moved_other.dbg) then names every line a byte off. Its segments lie
; where this image's do, so only the lines' code tells them apart.
.include "status_common.inc"
status_header

EXIT = $4019

.segment "CODE"
reset:
.ifdef MOVED
    nop
.endif
    status_init
    lda $0300
    ldx #$20
count:
    dex
    bne count
    lda #0
    sta EXIT
forever:
    jmp forever

nmi:
irq:
    rti

.segment "VECTORS"
    .word nmi, reset, irq
