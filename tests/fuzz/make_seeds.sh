#!/usr/bin/env bash
# Writes the small binary seeds in corpus/ and the cartridge target's
# control blocks in seeds/*.controls. The cartridge seeds that run a program
# are assembled from seeds/*.s at build time instead (an image that reaches
# its vectors is at least 16 KiB), and run.sh puts each control block in
# front of those and of the test cartridges in the working copy of the corpus.
#   bash tests/fuzz/make_seeds.sh
set -euo pipefail
cd "$(dirname "$0")/corpus"

# A little-endian 32-bit word.
word() { printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"; }

# The settings record: port 1 and 2 devices, flipping, hardware fill, video
# mode, no-vsync, window scale, then 32 reserved bytes.
record() {
    local w
    for w in "$@"; do word "$w"; done
    printf '%*s' 32 '' | tr ' ' '\000'
}

mkdir -p settings cartridge png debug_file state_file
: > settings/empty
record 0 0 0 0 0 0 0 > settings/fullscreen-vsync
record 2 2 1 0 1 1 0 > settings/fullscreen-flip-no-vsync
record 0 1 0 0 2 0 1 > settings/windowed-x1
record 1 0 1 1 3 0 2 > settings/windowed-x2-flip-fill
record 4294967295 7 2 9 4 3 2147483647 > settings/out-of-range
record 3 3 0 0 2 0 -2147483648 > settings/scale-most-negative
{ word 0; word 0; word 0; word 0; printf '\x03\x00'; } > settings/short  # cut inside the video mode
# A byte past the record: bit 0 has the target start the session with Reset.
{ record 2 0 1 0 0 1 -1; printf '\x01'; } > settings/fullscreen-flip-reset
{ record 0 2 0 1 3 1 2; printf '\x01'; } > settings/windowed-x2-fill-reset

# The cartridge target's 62-byte control block: depth (0-3 for 8, 16, 24,
# 32) plus 4 for the hardware fill, the frame count less one, then the
# buttons of each frame (bit 0 A to bit 7 Right); frames not given hold none.
controls() {
    local bytes=("$@") i
    for ((i = 0; i < 62; ++i)); do printf '\\x%02x' $((${bytes[$i]:-0} & 255)); done
}
block() { printf "$(controls "$@")"; }

# Start after a third of a second, then each button in turn for four frames.
press=()
for ((i = 0; i < 60; ++i)); do
    if [ "$i" -lt 20 ]; then press+=(0); elif [ "$i" -lt 24 ]; then press+=(8); else press+=($((1 << ((i - 24) / 4 % 8)))); fi
done
block 3 59 > ../seeds/still.controls
block 0 59 "${press[@]}" > ../seeds/buttons.controls
block 6 7 1 1 1 1 1 1 1 1 > ../seeds/short-fill.controls
block 1 29 $(for ((i = 0; i < 30; ++i)); do echo $((i % 2 ? 0x82 : 0x42)); done) > ../seeds/half-second.controls

: > cartridge/empty
# Headers alone: the rest of the image reads as 0xFF.
{ block 3 9; printf 'NES\x1a\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00'; } > cartridge/header-16k
{ block 0 0; printf 'NES\x1a\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'; } > cartridge/header-no-banks
{ block 5 2; printf 'NES\x1a\xff\xff\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00'; } > cartridge/header-most-banks
{ block 2 1; printf 'NES\x1a\x03\x02'; } > cartridge/header-cut
block 7 59 > cartridge/controls-only

# The PNG target's files that are no picture; its pictures are written at
# run time by fuzz_png_seeds (tests/fuzz/png_seeds.cpp).
: > png/empty
printf '\x89PNG\r\n\x1a\n' > png/signature-only
printf 'not a PNG picture\n' > png/text

# The debug file target's texts: the records and keys ld65 writes, with a
# scope, a cheap label and a macro line under an assembler line; the labels
# cartridge's debug file is added at run time by run.sh.
: > debug_file/empty
printf 'version\tmajor=2,minor=0\n' > debug_file/version-only
printf 'version\tmajor=3,minor=0\n' > debug_file/version-3
{
    printf 'version\tmajor=2,minor=0\n'
    printf 'info\tcsym=0,file=1,lib=0,line=3,mod=1,scope=2,seg=3,span=3,sym=4,type=1\n'
    printf 'file\tid=0,name="game.s",size=300,mtime=0x6B2EADAB,mod=0\n'
    printf 'line\tid=0,file=0,line=12,span=0\n'
    printf 'line\tid=1,file=0,line=4,type=2,count=1,span=1\n'
    printf 'line\tid=2,file=0,line=20,span=1+2\n'
    printf 'mod\tid=0,name="game.o",file=0\n'
    printf 'seg\tid=0,name="CODE",start=0x008000,size=0x0010,addrsize=absolute,type=ro,oname="game.nes",ooffs=16\n'
    printf 'seg\tid=1,name="ZEROPAGE",start=0x000000,size=0x0002,addrsize=zeropage,type=rw\n'
    printf 'seg\tid=2,name="HEADER",start=0x000000,size=0x0010,addrsize=absolute,type=ro,oname="game.nes",ooffs=0\n'
    printf 'span\tid=0,seg=1,start=0,size=1\n'
    printf 'span\tid=1,seg=0,start=0,size=2\n'
    printf 'span\tid=2,seg=0,start=2,size=3,type=0\n'
    printf 'scope\tid=0,name="",mod=0,size=16,span=1\n'
    printf 'scope\tid=1,name="player",mod=0,type=scope,size=5,parent=0,span=1+2\n'
    printf 'sym\tid=0,name="lives",addrsize=zeropage,size=1,scope=0,def=0,ref=2,val=0x0,seg=1,type=lab\n'
    printf 'sym\tid=1,name="hit",addrsize=absolute,scope=1,def=2,val=0x8000,seg=0,type=lab\n'
    printf 'sym\tid=2,name="@loop",addrsize=absolute,parent=1,def=2,val=0x8002,seg=0,type=lab\n'
    printf 'sym\tid=3,name="SPEED",addrsize=zeropage,scope=0,def=1,val=0x3,type=equ\n'
    printf 'type\tid=0,val="800820"\n'
} > debug_file/records

# The state file target's files that hold no machine; the machines are
# saved at run time by run.sh, with vopframes, from the target's cartridge.
: > state_file/empty
printf 'VOPSTATE' > state_file/magic-only
{ printf 'VOPSTATE'; word 2; word 0; word 0; word 0; word 32; word 0; word 0; word 0; } > state_file/version-2
