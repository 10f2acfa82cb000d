#!/usr/bin/env bash
# The program's window destroyed from outside (xdotool windowclose, as a
# crashing window manager or a kill tool does it), once while idle and once
# while a game runs. The program must end as after the close box: its own
# shutdown, "vop.ini" saved, exit status 0, no X error.
#
#   destroyed_window.sh PROGRAM DEMO_CARTRIDGE
#
# Starts its own X server with xvfb-run; needs xvfb-run, xauth and xdotool.
set -u

if [ $# -lt 2 ]; then
    echo "usage: destroyed_window.sh PROGRAM DEMO_CARTRIDGE" >&2
    exit 2
fi
program=$(realpath "$1")
demo=$(realpath "$2")
for tool in xvfb-run xauth xdotool timeout; do
    command -v "$tool" >/dev/null || { echo "destroyed: FAILED: $tool is not installed" >&2; exit 1; }
done

if [ -z "${VOP_INSIDE_X:-}" ]; then
    work=$(mktemp -d -t vop-destroyed.XXXXXX)
    VOP_INSIDE_X=1 timeout -k 5 100 xvfb-run -a -s "-screen 0 1024x768x24" \
        bash "$0" "$program" "$demo" "$work"
    status=$?
    if [ "$status" = 0 ]; then
        rm -rf "$work"
        echo "destroyed: passed"
    else
        echo "destroyed: FAILED (status $status); the folders are kept in $work" >&2
    fi
    exit "$status"
fi
work=$3

unset SDL_VIDEODRIVER
export SDL_AUDIODRIVER=dummy
pid=
cleanup() { [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; }
trap cleanup EXIT

fail() {
    echo "destroyed: FAILED: $*" >&2
    [ -f "$folder/err.txt" ] && sed 's/^/destroyed:   stderr: /' "$folder/err.txt" >&2
    exit 1
}

# shellcheck source=session.sh
. "$(dirname "$0")/session.sh"

# destroy: XDestroyWindow on the program's window, then up to 10 s for the
# program to end; its exit status in $status.
destroy() {
    timeout 5 xdotool windowclose "$window" || fail "xdotool could not destroy the window"
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && fail "the program still runs 10 s after its window was destroyed"
    wait "$pid"
    status=$?
    pid=
    [ "$status" = 0 ] || fail "exit status $status after the window was destroyed, not 0"
    if grep -q "X Error" "$folder/err.txt"; then fail "an X error was reported"; fi
}

# Idle, no vop.ini yet: the shutdown saves one (the defaults, 60 zero bytes).
mkdir "$work/idle"
program_start "$work/idle"
sleep 0.5
destroy
[ -f "$work/idle/vop.ini" ] || fail "idle: no vop.ini was saved"
size=$(stat -c %s "$work/idle/vop.ini")
[ "$size" = 60 ] || fail "idle: vop.ini has $size bytes, not 60"
[ "$(tr -d '\0' <"$work/idle/vop.ini" | wc -c)" = 0 ] || fail "idle: vop.ini is not the defaults"
echo "destroyed: ok   idle: exit 0, vop.ini saved"

# A game running ("Windowed x1" from vop.ini): File > Rom Finder, then a
# double-click on the demo's row (points as in drive.sh).
mkdir "$work/game"
cp "$demo" "$work/game/"
write_settings "$work/game/vop.ini"
cp "$work/game/vop.ini" "$work/settings-before"
program_start "$work/game"
sleep 0.5
game_start
sleep 0.5
destroy
cmp -s "$work/game/vop.ini" "$work/settings-before" || fail "game: vop.ini changed or was lost"
[ -s "$work/game/Log.txt" ] || fail "game: the session logged no scroll split"
echo "destroyed: ok   game running: exit 0, vop.ini kept byte for byte, log written"
