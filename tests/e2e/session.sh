# Sourced by the end-to-end scripts that start the program in an X server
# without a window manager and play the demo in it. The caller sets
# $program and $demo and defines fail MESSAGE. Points as in drive.sh: the
# shell window at outer (30, 30), a session's window at outer (60, 60).

# write_settings FILE: a vop.ini asking for "Windowed x1", with reserved
# bytes that must come back as they are.
write_settings() {
    # shellcheck disable=SC2059  # the byte is written into the format on purpose
    le32() { printf "\\x$(printf %02x "$1")\\x00\\x00\\x00"; }
    {
        for word in 0 0 0 0 2 1 1; do le32 "$word"; done
        printf 'reserved bytes kept as they are!'
    } >"$1"
}

# program_start FOLDER: the program in that folder, its output in out.txt
# and err.txt there; its pid in $pid, its window id in $window.
program_start() {
    folder=$1
    (cd "$folder" && exec "$program") >"$folder/out.txt" 2>"$folder/err.txt" &
    pid=$!
    window=$(timeout 10 xdotool search --sync --onlyvisible --name '^VopNES v\.0\.1\.0' | head -1)
    [ -n "$window" ] || fail "no window appeared within 10 s"
}

# game_start: File > Rom Finder, a double-click on the demo's row, then up
# to 5 s for the session's "Windowed x1" window.
game_start() {
    timeout 5 xdotool mousemove 49 62 click 1 && sleep 0.3 &&
        timeout 5 xdotool mousemove 74 83 click 1 && sleep 0.5 &&
        timeout 5 xdotool mousemove 64 102 click --repeat 2 --delay 80 1 || fail "xdotool could not start the game"
    local started=
    for _ in $(seq 50); do
        eval "$(timeout 5 xdotool getwindowgeometry --shell "$window" 2>/dev/null | grep -E '^(X|Y|WIDTH)=')"
        [ "${X:-}" = 64 ] && [ "${WIDTH:-}" = 257 ] && { started=1; break; }
        sleep 0.1
    done
    [ -n "$started" ] || fail "the game did not start (window at ${X:-?}, width ${WIDTH:-?})"
}
