#!/usr/bin/env bash
# The program started where no display can be reached: DISPLAY naming a
# server that is not there, empty, malformed, or not set, and SDL_VIDEODRIVER
# not set. It must say that it cannot reach the display and exit 1 at once,
# not fall back to an invisible window and run until killed.
#
#   no_display.sh PROGRAM
set -u

if [ $# -ne 1 ]; then
    echo "usage: no_display.sh PROGRAM" >&2
    exit 2
fi
program=$(realpath "$1")
[ -x "$program" ] || { echo "no-display: FAILED: no program at $1" >&2; exit 1; }

work=$(mktemp -d -t vop-nodisplay.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/run" "$work/runtime"
chmod 700 "$work/runtime"

# A display number no server here uses (xvfb-run -a starts at 99).
absent=7913
while [ -e "/tmp/.X11-unix/X$absent" ]; do absent=$((absent + 1)); done

failed=0
for display in ":$absent" "" "not a display" "-"; do
    if [ "$display" = "-" ]; then
        shown="unset"
        set_display=(-u DISPLAY)
    else
        shown="'$display'"
        set_display=("DISPLAY=$display")
    fi
    start=$(date +%s%N)
    # No Wayland either: an empty runtime folder has no compositor's socket.
    (cd "$work/run" && timeout -k 2 10 env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY \
        "${set_display[@]}" XDG_RUNTIME_DIR="$work/runtime" "$program" >"$work/out" 2>"$work/err")
    status=$?
    ms=$((($(date +%s%N) - start) / 1000000))
    if [ "$status" = 124 ] || [ "$status" = 137 ]; then
        echo "no-display: FAILED: DISPLAY $shown: still running after 10 s" >&2
        failed=1
    elif [ "$status" != 1 ]; then
        echo "no-display: FAILED: DISPLAY $shown: exit status $status, not 1" >&2
        failed=1
    elif ! grep -q "cannot reach the display" "$work/err"; then
        echo "no-display: FAILED: DISPLAY $shown: no message; stderr was:" >&2
        cat "$work/err" >&2
        failed=1
    else
        echo "no-display: ok   DISPLAY $shown: exit 1 after $ms ms: $(head -1 "$work/err")"
    fi
done
exit $failed
