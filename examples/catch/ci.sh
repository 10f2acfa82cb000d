#!/bin/sh
# The CI of a small game: build it with ca65 and ld65 (with the debug file),
# run its test script with a JUnit report and line coverage, render the
# coverage as HTML with genhtml, and record the title and the first seconds
# of play as a GIF. Every step runs; the job fails with the first failing
# step's code.
#
#   ci.sh [OUTPUT_FOLDER]      (VOPFRAMES names the tool, default vopframes)
set -u
here=$(cd "$(dirname "$0")" && pwd)
tool=${VOPFRAMES:-vopframes}
out=${1:-$here/out}
mkdir -p "$out"

ca65 --cpu 6502 -g -o "$out/catch.o" "$here/catch.s" || exit 1
ld65 -C "$here/nrom.cfg" --dbgfile "$out/catch.dbg" -o "$out/catch.nes" "$out/catch.o" || exit 1

status=0
step() { "$@" || { code=$?; [ "$status" = 0 ] && status=$code; }; }
step "$tool" "$out/catch.nes" --script "$here/tests.lua" --junit "$out/junit.xml" --coverage "$out/coverage.info"
step genhtml --quiet --output-directory "$out/coverage" "$out/coverage.info"
step "$tool" "$out/catch.nes" --input "$here/start.txt" --frames 120 --every 2 --gif "$out/catch.gif" --no-png
exit "$status"
