#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz/ and runs each of them for
# a while, all at once, on a working copy of the seed corpus there (the repo
# is never written):
#   bash tests/fuzz/run.sh [seconds-per-target [processes-per-target [target...]]]
# (default 20 seconds, one process, every target: cartridge, settings, png,
# debug_file, state_file and script; more processes share one corpus).
# Fails when a target reports a crash, a sanitizer finding, a leak or a hang;
# the report and the input that caused it are left in build-fuzz/fuzz-run/.
# Needs clang and libFuzzer (Debian: clang, libclang-rt-dev).
set -euo pipefail
usage="usage: bash tests/fuzz/run.sh [seconds-per-target [processes-per-target [cartridge|settings|png|debug_file|state_file|script...]]]"
seconds=${1:-20}
processes=${2:-1}
for n in "$seconds" "$processes"; do
    case "$n" in
    '' | *[!0-9]* | 0) echo "$usage" >&2; exit 2 ;;
    esac
done
shift $(($# < 2 ? $# : 2))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(cartridge settings png debug_file state_file script)
for t in "${targets[@]}"; do
    case "$t" in
    cartridge | settings | png | debug_file | state_file | script) ;;
    *) echo "$usage" >&2; exit 2 ;;
    esac
done
# wanted NAME: the target is one of those asked for.
wanted() {
    local t
    for t in "${targets[@]}"; do [ "$t" = "$1" ] && return 0; done
    return 1
}
fork=()
[ "$processes" -gt 1 ] && fork=(-fork="$processes")
cd "$(dirname "$0")/../.."
root=$PWD
build=$root/build-fuzz
runs=$build/fuzz-run
# Other builds share the machine: eight compilers at most.
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8

mkdir -p "$build"
if ! { CXX=clang++ cmake --preset fuzz &&
       cmake --build --preset fuzz -j "$jobs" --target fuzz_cartridge fuzz_settings fuzz_png fuzz_png_seeds fuzz_debug_file fuzz_state_file fuzz_script \
           vopframes vop_fuzz_seeds; } \
       > "$build/fuzz-build.log" 2>&1; then
    tail -n 40 "$build/fuzz-build.log"
    echo "fuzz: building the targets failed (see build-fuzz/fuzz-build.log)"
    echo "fuzz: 0 passed, ${#targets[@]} failed"
    exit 1
fi

# prepare NAME: a fresh working directory with a copy of the target's seeds.
prepare() {
    local work=$runs/$1
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/artifacts"
    cp "$root/tests/fuzz/corpus/$1"/* "$work/corpus/"
}

# fuzz NAME TIMEOUT MAX_LEN [OPTION...]: one target, in the background.
pids=()
names=()
fuzz() {
    local name=$1 timeout=$2 maxLen=$3
    shift 3
    local work=$runs/$name
    (
        cd "$work"
        exec "$build/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout="$timeout" \
            -max_len="$maxLen" -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
            ${fork[@]+"${fork[@]}"} "$@" corpus > log.txt 2>&1
    ) &
    pids+=($!)
    names+=("$name")
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
if wanted cartridge; then
    # The cartridges we build, each behind every control block of seeds/
    # (the depth, the frame count and the buttons of a run).
    prepare cartridge
    for image in "$build"/cartridges/*.nes; do
        for controls in "$root"/tests/fuzz/seeds/*.controls; do
            cat "$controls" "$image" > "$runs/cartridge/corpus/$(basename "$image" .nes)-$(basename "$controls" .controls)"
        done
    done
    # The control block, then a whole iNES image: the header, 32 KiB of
    # program ROM, 8 KiB of character ROM.
    fuzz cartridge 10 $((62 + 40976)) -dict="$root/tests/fuzz/cartridge.dict"
fi
if wanted settings; then
    # The settings record is 60 bytes; a few more show that the rest is ignored.
    prepare settings
    fuzz settings 20 64
fi
if wanted png; then
    # Every colour type and depth, small and at the frame's size, and
    # headers that declare more than the file holds.
    prepare png
    "$build/tests/fuzz/fuzz_png_seeds" "$runs/png/corpus"
    fuzz png 10 32768 -dict="$root/tests/fuzz/png.dict"
fi
if wanted debug_file; then
    # Small texts of the records, and the debug file ld65 wrote for the
    # labels cartridge (it names the build's own paths, so it is not kept).
    prepare debug_file
    cp "$build/cartridges/labels.dbg" "$runs/debug_file/corpus/"
    fuzz debug_file 10 65536 -dict="$root/tests/fuzz/debug_file.dict"
fi
if wanted state_file; then
    # The target's cartridge saved by vopframes at every depth, early and
    # later: made fresh, as the files follow the machine's fields.
    prepare state_file
    for depth in 8 16 24 32; do
        for frames in 1 12; do
            "$build/vopframes" "$build/cartridges/shell_counter.nes" --frames "$frames" --depth "$depth" --no-png \
                --save-state "$runs/state_file/corpus/shell_counter-$depth-$frames.state" > /dev/null 2>&1 ||
                { echo "fuzz: vopframes did not save the state_file seeds"; exit 1; }
        done
    done
    fuzz state_file 10 65536
fi
if wanted script; then
    # The example's script and small ones using every function of vop.
    prepare script
    cp "$root/examples/catch/tests.lua" "$runs/script/corpus/catch.lua"
    fuzz script 20 16384
fi

passed=0
failed=0
for i in "${!pids[@]}"; do
    name=${names[$i]}
    log=$runs/$name/log.txt
    if wait "${pids[$i]}"; then
        # One process prints its statistics; several report "#N: cov: ..." lines.
        executed=$(sed -n -e 's/^stat::number_of_executed_units: *//p' -e 's/^#\([0-9]*\): cov:.*/\1/p' "$log" |
                   tail -n 1)
        # Coverage as libFuzzer counts it: edges (cov) and features (ft).
        coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1 || true)
        echo "fuzz_$name: ${executed:-?} inputs in ${seconds} s on $processes process(es), ${coverage:-cov: ?}," \
             "nothing found"
        passed=$((passed + 1))
    else
        # The report from its first line on; the end of the log if there is none.
        first=$(grep -n -m 1 -E '^fuzz_[a-z_]+: |==ERROR|runtime error|ERROR: libFuzzer|deadly signal|Timeout' "$log" |
                cut -d: -f1 || true)
        if [ -n "$first" ]; then sed -n "${first},$((first + 40))p" "$log"; else tail -n 40 "$log"; fi
        echo "fuzz_$name: FAILED; report in build-fuzz/fuzz-run/$name/log.txt," \
             "input in build-fuzz/fuzz-run/$name/artifacts/"
        failed=$((failed + 1))
    fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
