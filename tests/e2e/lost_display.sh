#!/usr/bin/env bash
# The program ended without its window's close: its X client killed from
# outside (xdotool windowkill), the X server killed, a hang-up, and an
# interrupt or termination request while the X server does not answer
# (stopped). Each case once while idle and once while a game runs, each in
# an X server of its own. The program must be gone within a second, with the
# exit status of the case, and "vop.ini" saved: the file is replaced through
# the temporary (a new inode) and holds the 60 bytes it held.
#
#   lost_display.sh PROGRAM DEMO_CARTRIDGE
#
# Needs Xvfb and xdotool.
set -u

if [ $# -ne 2 ]; then
    echo "usage: lost_display.sh PROGRAM DEMO_CARTRIDGE" >&2
    exit 2
fi
program=$(realpath "$1")
demo=$(realpath "$2")
for tool in Xvfb xdotool timeout; do
    command -v "$tool" >/dev/null || { echo "lost: FAILED: $tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d -t vop-lost.XXXXXX)
unset SDL_VIDEODRIVER
export SDL_AUDIODRIVER=dummy
pid=
server=
folder=$work

cleanup() {
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
    [ -n "$server" ] && kill -CONT "$server" 2>/dev/null && kill -9 "$server" 2>/dev/null
}
trap cleanup EXIT

fail() {
    echo "lost: FAILED: $label: $*" >&2
    [ -f "$folder/err.txt" ] && sed 's/^/lost:   stderr: /' "$folder/err.txt" >&2
    echo "lost: the folders are kept in $work" >&2
    exit 1
}

# shellcheck source=session.sh
. "$(dirname "$0")/session.sh"

# server_start: an Xvfb of its own on a free display; its pid in $server.
server_start() {
    local numbers="$folder/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$numbers" 2>"$folder/xvfb.txt" &
    server=$!
    for _ in $(seq 100); do [ -s "$numbers" ] && break; sleep 0.05; done
    [ -s "$numbers" ] || fail "Xvfb did not start"
    DISPLAY=":$(head -1 "$numbers")"
    export DISPLAY
}

server_stop() {
    kill -CONT "$server" 2>/dev/null
    kill -9 "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    server=
}

# what the case does to the program: it is running, its window is $window.
end_by() {
    case $1 in
    windowkill) timeout 5 xdotool windowkill "$window" || fail "xdotool could not kill the client" ;;
    serverkill) kill -9 "$server" && { wait "$server"; } 2>/dev/null ;;
    hangup) kill -HUP "$pid" ;;
    # Stopped, the server answers nothing: the program soon waits on it.
    hung-term) kill -STOP "$server" && sleep 0.3 && kill -TERM "$pid" ;;
    hung-int) kill -STOP "$server" && sleep 0.3 && kill -INT "$pid" ;;
    esac
}

# run_case WAY DURING STATUS MESSAGE: MESSAGE is a text stderr must hold, or "".
run_case() {
    local way=$1 during=$2 expected=$3 message=$4
    label="$way while $during"
    folder="$work/$way-$during"
    mkdir "$folder"
    cp "$demo" "$folder/"
    write_settings "$folder/vop.ini"
    cp "$folder/vop.ini" "$folder/settings-before"
    local inode
    inode=$(stat -c %i "$folder/vop.ini")
    server_start
    program_start "$folder"
    sleep 0.5
    [ "$during" = game ] && game_start && sleep 0.5
    end_by "$way"
    local gone=
    for _ in $(seq 20); do
        kill -0 "$pid" 2>/dev/null || { gone=1; break; }
        sleep 0.05
    done
    [ -n "$gone" ] || fail "the program still runs a second later"
    wait "$pid"
    local status=$?
    pid=
    server_stop
    [ "$status" = "$expected" ] || fail "exit status $status, not $expected"
    if [ -n "$message" ] && ! grep -q "$message" "$folder/err.txt"; then fail "stderr does not say '$message'"; fi
    cmp -s "$folder/vop.ini" "$folder/settings-before" || fail "vop.ini changed or was lost"
    [ "$(stat -c %i "$folder/vop.ini")" != "$inode" ] || fail "vop.ini was not saved"
    [ -e "$folder/vop.ini.tmp" ] && fail "vop.ini.tmp was left behind"
    echo "lost: ok   $label: gone within a second, exit $status, vop.ini saved"
}

# way        during status  what stderr says
while read -r way during expected message; do
    run_case "$way" "$during" "$expected" "$message"
done <<'EOF'
windowkill   idle   1    connection to the display was lost
windowkill   game   1    connection to the display was lost
serverkill   idle   1    connection to the display was lost
serverkill   game   1    connection to the display was lost
hangup       idle   0
hangup       game   0
hung-term    idle   143  display does not answer
hung-int     game   130  display does not answer
EOF
rm -rf "$work"
echo "lost: passed"
