#!/usr/bin/env bash
# The desktop program's window content at its start (the logo, the menu
# bar), as raw RGB bytes, for the program page's comparison:
#   native_window.sh PROGRAM OUT.rgb
# or the whole screen after keys pressed at the start, on a screen of that size:
#   native_window.sh PROGRAM OUT.rgb WIDTHxHEIGHT KEY...   (xdotool's key names)
# Runs the program in a folder of its own on an X server of its own
# (xvfb-run, no window manager: the window stays where the layer puts it,
# its content 504 x 385 at (34, 53), as the real-window test finds it).
set -euo pipefail
if [ -z "${VOP_IN_XVFB:-}" ]; then
    self=$(realpath "$0")
    program=$(realpath "$1")
    out=$(realpath -m "$2")
    screen=${3:-1024x768}
    work=$(mktemp -d -t vop-native.XXXXXX)
    trap 'rm -rf "$work"' EXIT
    cd "$work"
    VOP_IN_XVFB=1 timeout -k 5 60 xvfb-run -a -s "-screen 0 ${screen}x24" bash "$self" "$program" "$out" "${@:3}"
    exit
fi
"$1" &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null || true' EXIT
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^VopNES v\.0\.1\.0' | head -1)
# Drawn once it shows the menu bar's grey.
for _ in $(seq 50); do
    [ "$(convert x:root[1x1+434+62] -depth 8 txt:- 2>/dev/null | grep -o '#C0C0C0')" = "#C0C0C0" ] && break
    sleep 0.1
done
sleep 0.3
if [ $# -le 2 ]; then
    import -window root -crop 504x385+34+53 -depth 8 "rgb:$2"
    exit
fi
for key in "${@:4}"; do
    xdotool key --window "$window" "$key"
    sleep 0.5
done
# Drawn once the screen's middle is no longer black.
width=${3%x*}
height=${3#*x}
for _ in $(seq 50); do
    [ "$(convert "x:root[1x1+$((width / 2))+$((height / 2))]" -depth 8 txt:- 2>/dev/null | grep -o '#000000')" = "" ] && break
    sleep 0.1
done
sleep 0.3
import -window root -depth 8 "rgb:$2"
