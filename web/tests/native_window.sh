#!/usr/bin/env bash
# The desktop program's window content at its start (the logo, the menu
# bar), as raw RGB bytes, for the program page's comparison:
#   native_window.sh PROGRAM OUT.rgb
# Runs the program in a folder of its own on an X server of its own
# (xvfb-run, no window manager: the window stays where the layer puts it,
# its content 504 x 385 at (34, 53), as the real-window test finds it).
set -euo pipefail
if [ -z "${VOP_IN_XVFB:-}" ]; then
    self=$(realpath "$0")
    program=$(realpath "$1")
    out=$(realpath -m "$2")
    work=$(mktemp -d -t vop-native.XXXXXX)
    trap 'rm -rf "$work"' EXIT
    cd "$work"
    VOP_IN_XVFB=1 timeout -k 5 60 xvfb-run -a -s "-screen 0 1024x768x24" bash "$self" "$program" "$out"
    exit
fi
"$1" &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null || true' EXIT
timeout 20 xdotool search --sync --onlyvisible --name '^VopNES v\.0\.1\.0' >/dev/null
# Drawn once it shows the menu bar's grey.
for _ in $(seq 50); do
    [ "$(convert x:root[1x1+434+62] -depth 8 txt:- 2>/dev/null | grep -o '#C0C0C0')" = "#C0C0C0" ] && break
    sleep 0.1
done
sleep 0.3
import -window root -crop 504x385+34+53 -depth 8 "rgb:$2"
