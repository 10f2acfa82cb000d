#!/usr/bin/env bash
# Our CPU core beside cc65's sim65 on the same 6502 program
# (bench/workload/cpu_workload.s, built by the normal build as a cartridge
# and as a sim65 program). Both run several times, one after the other; the
# fastest run of each counts. The time is the process's CPU time (user +
# system), so other load on the machine disturbs it little.
#
#   bash bench/cpu_vs_sim65.sh [BUILD_DIR] [RUNS]    (defaults: build, 5)
#
# One more, untimed run on our core counts the instructions (traced loop).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-5}
runner=$build/bench/workload/vop_cpu_workload
image=$build/cartridges/cpu_workload.nes
program=$build/bench/workload/cpu_workload.sim65

for f in "$runner" "$image" "$program"; do
    if [ ! -e "$f" ]; then
        echo "missing $f: build first (cmake --build $build; the sim65 program needs cc65's cl65)" >&2
        exit 1
    fi
done
if ! command -v sim65 >/dev/null; then
    echo "sim65 not found (Debian package cc65)" >&2
    exit 1
fi

# Runs a command, leaves its standard output in $out and its CPU seconds in $seconds.
timed() {
    local times
    times=$(mktemp)
    out=$( { TIMEFORMAT='%3U %3S'; time "$@" 2>/dev/null; } 2>"$times")
    seconds=$(awk '{ print $1 + $2 }' "$times")
    rm -f "$times"
}

best_ours=""
best_sim65=""
for ((i = 0; i < runs; ++i)); do
    timed "$runner" "$image"
    ours_out=$out
    if [ -z "$best_ours" ] || awk -v a="$seconds" -v b="$best_ours" 'BEGIN { exit !(a < b) }'; then
        best_ours=$seconds
    fi
    timed sim65 -c "$program"
    sim65_out=$out
    if [ -z "$best_sim65" ] || awk -v a="$seconds" -v b="$best_sim65" 'BEGIN { exit !(a < b) }'; then
        best_sim65=$seconds
    fi
done

ours_sum=$(awk '/^checksum/ { print $2 }' <<<"$ours_out")
ours_cycles=$(awk '/^cycles/ { print $2 }' <<<"$ours_out")
sim65_sum=$(head -n 1 <<<"$sim65_out")
sim65_cycles=$(awk '/cycles/ { print $1 }' <<<"$sim65_out")
if [ "$ours_sum" != "$sim65_sum" ]; then
    echo "the two runs disagree: checksum $ours_sum here, $sim65_sum in sim65" >&2
    exit 1
fi

echo "program: bench/workload/cpu_workload.s, checksum $ours_sum in both"
instructions=$("$runner" "$image" --count | awk '/^instructions/ { print $2 }')
echo "instructions: $instructions (counted on our core; sim65 adds its few C start-up ones)"
echo "6502 cycles: $ours_cycles here (fixed costs), $sim65_cycles in sim65"
awk -v ours="$best_ours" -v sim="$best_sim65" -v runs="$runs" -v n="$instructions" 'BEGIN {
    printf "CPU time, fastest of %d runs: our core %.3f s (%.0f million instructions/s), sim65 %.3f s (%.0f million/s)\n",
        runs, ours, n / ours / 1e6, sim, n / sim / 1e6
    printf "ratio (our time / sim65 time): %.2f, our core is %.2f times as fast\n", ours / sim, sim / ours
}'
