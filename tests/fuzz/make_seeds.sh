#!/usr/bin/env bash
# Writes the small binary seeds in corpus/. The cartridge seeds that run a
# program are assembled from seeds/*.s at build time instead (an image that
# reaches its vectors is at least 16 KiB), and run.sh adds those and the
# test cartridges to the working copy of the corpus.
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

mkdir -p settings cartridge
: > settings/empty
record 0 0 0 0 0 0 0 > settings/fullscreen-vsync
record 2 2 1 0 1 1 0 > settings/fullscreen-flip-no-vsync
record 0 1 0 0 2 0 1 > settings/windowed-x1
record 1 0 1 1 3 0 2 > settings/windowed-x2-flip-fill
record 4294967295 7 2 9 4 3 2147483647 > settings/out-of-range
record 3 3 0 0 2 0 -2147483648 > settings/scale-most-negative
{ word 0; word 0; word 0; word 0; printf '\x03\x00'; } > settings/short  # cut inside the video mode

: > cartridge/empty
# Headers alone: the rest of the image reads as 0xFF.
printf 'NES\x1a\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00' > cartridge/header-16k
printf 'NES\x1a\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' > cartridge/header-no-banks
printf 'NES\x1a\xff\xff\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00' > cartridge/header-most-banks
printf 'NES\x1a\x03\x02' > cartridge/header-cut
