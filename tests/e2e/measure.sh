#!/usr/bin/env bash
# How much of a core the program takes, and how long a session takes to
# show its first frame, in a real X server (Xvfb). Not a test: it prints
# figures and checks nothing.
#
#   measure.sh PROGRAM DEMO_CARTRIDGE [SECONDS]
#
# For SDL's software renderer and for the default one, it starts the program
# once idle (the logo, no game) and once for each display mode with the demo
# running ("Windowed x1", "Windowed x2", "FullScreen Non-Vsync"), lets it run
# SECONDS seconds (default 10) and prints the process's CPU share from
# /proc/PID/stat (user and system time, fields 14 and 15). The start latency
# comes from the program's own trace (VOP_TRACE_START): from the moment the
# double-click in the ROM Finder, and after Esc the menu's Run, reach the
# session start to the moment the first frame was handed to the screen.
# VOP_MEASURE_RENDERERS names the renderers to try (default "software
# default"). Needs xvfb-run, xauth and xdotool; the sound driver is whatever
# the environment gives (a machine without sound hardware probes ALSA first).
set -u

here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" != --inside ]; then
    if [ $# -lt 2 ]; then
        echo "usage: measure.sh PROGRAM DEMO_CARTRIDGE [SECONDS]" >&2
        exit 2
    fi
    for tool in xvfb-run xauth xdotool timeout; do
        command -v "$tool" >/dev/null || { echo "measure: $tool is not installed" >&2; exit 1; }
    done
    program=$(realpath "$1")
    demo=$(realpath "$2")
    seconds=${3:-10}
    work=$(mktemp -d -t vop-measure.XXXXXX)
    printf '%-9s %-22s %8s %16s %10s\n' renderer case "cpu %" "start dblclk ms" "start Run ms"
    for renderer in ${VOP_MEASURE_RENDERERS:-software default}; do
        timeout -k 5 300 xvfb-run -a -s "-screen 0 1024x768x24" \
            bash "$0" --inside "$program" "$demo" "$seconds" "$renderer" "$work"
    done
    rm -rf "$work"
    exit 0
fi

program=$2 demo=$3 seconds=$4 renderer=$5 work=$6
# The shell at outer (30, 30): its content (menu bar first) from screen (34, 53).
SHELL_X=34 SHELL_Y=53 CLIENT_X=34 CLIENT_Y=72
pid=

cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null
        for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null
    fi
    wait 2>/dev/null
    pid=
}
trap cleanup EXIT

if [ "$renderer" = software ]; then export SDL_RENDER_DRIVER=software; else unset SDL_RENDER_DRIVER; fi
unset SDL_VIDEODRIVER
export VOP_TRACE_START=1

click() { xdotool mousemove "$1" "$2" click 1; sleep 0.3; }

# cpu_ticks: user + system clock ticks of the program so far.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }

cpu_share() {
    local hz before after t0 t1
    hz=$(getconf CLK_TCK)
    before=$(cpu_ticks) t0=$(date +%s%N)
    sleep "$seconds"
    after=$(cpu_ticks) t1=$(date +%s%N)
    awk -v d=$((after - before)) -v hz="$hz" -v ns=$((t1 - t0)) 'BEGIN { printf "%.1f", 100 * d / hz / (ns / 1e9) }'
}

# start_latency LOG FROM: milliseconds from the last "session start" to the
# "first frame shown" after it, in the trace lines past line FROM.
start_latency() {
    local got=
    for _ in $(seq 50); do
        got=$(tail -n +"$2" "$1" | awk '/vop-trace: .* session start/ { s = $2 }
            /vop-trace: .* first frame shown/ && s != "" { printf "%.1f", $2 - s; s = "" }')
        [ -n "$got" ] && break
        sleep 0.1
    done
    echo "${got:--}"
}

le32() { printf "\\x$(printf %02x "$1")\\x00\\x00\\x00"; }

run_case() {
    local name=$1 mode=$2 scale=$3 folder="$work/$renderer-$1" log dbl=- run=- share window lines
    mkdir -p "$folder"
    cp "$demo" "$folder/"
    {
        for word in 0 0 0 0 "$mode" 1 "$scale"; do le32 "$word"; done
        head -c 32 /dev/zero
    } >"$folder/vop.ini"
    log="$folder/program.log"
    (cd "$folder" && exec "$program") >"$log" 2>&1 &
    pid=$!
    window=$(timeout 10 xdotool search --sync --onlyvisible --name '^VopNES v\.0\.1\.0' | head -1)
    if [ -z "$window" ]; then
        echo "measure: no window ($renderer, $name)" >&2
        cleanup
        return
    fi
    sleep 1
    if [ "$name" != idle ]; then
        click $((SHELL_X + 15)) $((SHELL_Y + 9))  # File
        click $((SHELL_X + 40)) $((SHELL_Y + 30)) # Rom Finder
        lines=$(wc -l <"$log")
        xdotool mousemove $((CLIENT_X + 30)) $((CLIENT_Y + 30)) click --repeat 2 --delay 80 1
        dbl=$(start_latency "$log" $((lines + 1)))
        sleep 1
        # Esc, then Run from the menu: a second session in the same process.
        xdotool keydown Escape
        sleep 0.15
        xdotool keyup Escape
        sleep 1
        click $((SHELL_X + 50)) $((SHELL_Y + 9)) # Cpu
        lines=$(wc -l <"$log")
        click $((SHELL_X + 72)) $((SHELL_Y + 30)) # Run
        run=$(start_latency "$log" $((lines + 1)))
        sleep 1
    fi
    share=$(cpu_share)
    if [ -n "${VOP_MEASURE_SHOTS:-}" ]; then
        import -window root "$VOP_MEASURE_SHOTS/$renderer-$name.png" 2>/dev/null
    fi
    printf '%-9s %-22s %8s %16s %10s\n' "$renderer" "$name" "$share" "$dbl" "$run"
    cleanup
}

run_case idle 2 1
run_case "Windowed x1" 2 1
run_case "Windowed x2" 3 2
run_case "FullScreen Non-Vsync" 1 0
