#!/usr/bin/env bash
# End-to-end test of the real program in a real X window (Xvfb):
#
#   real_window.sh PROGRAM DEMO_CARTRIDGE
#
# Makes a fresh folder holding only the demo cartridge and a vop.ini that
# asks for "Windowed x1", starts an X server with xvfb-run and lets
# drive.sh use the program there.
# Needs xvfb-run, xauth, xdotool, ImageMagick (import, convert, compare) and
# python3. The whole run is bounded; the folder is kept when a check fails
# (and with VOP_E2E_KEEP=1 set, also when all pass).
set -u

if [ $# -ne 2 ]; then
    echo "usage: real_window.sh PROGRAM DEMO_CARTRIDGE" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "$1")
demo=$(realpath "$2")
logo="$here/../../resources/logo.png"

for tool in xvfb-run xauth xdotool import convert compare python3 timeout; do
    command -v "$tool" >/dev/null || { echo "e2e: FAILED: $tool is not installed" >&2; exit 1; }
done
[ -x "$program" ] || { echo "e2e: FAILED: no program at $1" >&2; exit 1; }
[ -f "$demo" ] || { echo "e2e: FAILED: no demo cartridge at $2" >&2; exit 1; }
[ -f "$logo" ] || { echo "e2e: FAILED: no logo picture at $logo" >&2; exit 1; }

work=$(mktemp -d -t vop-e2e.XXXXXX)
mkdir "$work/game" "$work/shots"
cp "$demo" "$work/game/"

# vop.ini: seven little-endian 32-bit words (pad1Device, pad2Device, flipping,
# hardwareFill, videoMode, noVsync, windowScale) and 32 reserved zero bytes.
# shellcheck disable=SC2059  # the byte is written into the format on purpose
le32() { printf "\\x$(printf %02x "$1")\\x00\\x00\\x00"; }
{
    for word in 0 0 0 0 2 1 1; do le32 "$word"; done
    head -c 32 /dev/zero
} >"$work/game/vop.ini"

echo "e2e: folder $work"
# timeout signals its whole process group, so on a hang the X server, the
# driver and the program all go.
timeout -k 5 100 xvfb-run -a -s "-screen 0 1024x768x24" \
    bash "$here/drive.sh" "$program" "$work/game" "$work/shots" "$logo"
status=$?
if [ "$status" = 124 ] || [ "$status" = 137 ]; then
    echo "e2e: FAILED: the run did not finish within 100 s; see $work" >&2
    exit 1
fi
if [ "$status" != 0 ]; then
    echo "e2e: FAILED (status $status); screenshots and logs kept in $work" >&2
    exit 1
fi
if [ -n "${VOP_E2E_KEEP:-}" ]; then
    echo "e2e: passed; screenshots kept in $work"
else
    rm -rf "$work"
    echo "e2e: passed"
fi
