#!/usr/bin/env bash
# Runs inside an X server without a window manager (real_window.sh starts it
# through xvfb-run) and uses the program as a person would: mouse clicks on
# the menu bar and the panels, held keys, and at the end the window manager's
# close request. Every check looks at screenshots of the root window.
#
#   drive.sh PROGRAM GAME_FOLDER SHOT_FOLDER LOGO_PNG
#
# Geometry, in screen pixels. The shell window is placed at outer (30, 30)
# 512 x 412; the layer takes the original's frame off that (4 at the sides
# and bottom, 23 on top) and draws a 19-line menu bar over the client area.
# With no window manager nothing else moves it.
#
# Full screen: the whole 1024 x 768 screen. With nothing drawn into it (F2
# while no game runs) it shows the window's content, 504 x 385 (menu bar
# and client area), scaled to 1005 x 768 from x 9; a game's 320 x 240
# picture is scaled to the whole screen.
set -u

program=$1
game=$2
shots=$3
logo=$4
here=$(cd "$(dirname "$0")" && pwd)

SHELL_X=34 SHELL_Y=53 SHELL_W=504 SHELL_H=385   # menu bar + 504 x 366 client
CLIENT_X=34 CLIENT_Y=72                          # client area while idle
GAME_X=64 GAME_Y=83                              # a session's window: outer (60, 60)
PICTURE_X=64 PICTURE_Y=102                       # the picture's top-left corner
X1_W=257 X1_H=253                                # outer 265 x 280: client 257 x 234 + bar
X2_W=512 X2_H=493                                # outer 520 x 520: client 512 x 474 + bar

# Points on the menu bar and in its popups, x relative to the window
# content: titles are laid out by the text width of "File", "Cpu",
# "Options", and these points are well inside each; the first item of every
# popup is the row 22..39 under its title, from the title's left edge.
TITLE_Y=9 FIRST_ITEM_Y=30
FILE_X=15 FILE_FIRST_X=40        # "Rom Finder"
CPU_X=50 CPU_FIRST_X=72          # "Run    (F5)"
OPTIONS_X=97 OPTIONS_FIRST_X=108 # "Video"

PANEL_GREY=180,180,180
FRAME_LIGHT=200,200,200
MENU_FACE=192,192,192
MENU_OPEN=0,0,128
HIGHLIGHT=0,0,255
WHITE=255,255,255
BLACK=0,0,0

SCREEN_W=1024 SCREEN_H=768
CONTENT_W=504 CONTENT_H=385 SHOWN_X=9 SHOWN_W=1005

# on_screen X Y: where full screen shows content pixel (X, Y) of the window
# (the menu bar from y 0), the middle of its scaled cell; prints "X Y".
on_screen() {
    echo $((SHOWN_X + (2 * $1 + 1) * SHOWN_W / (2 * CONTENT_W))) $(((2 * $2 + 1) * SCREEN_H / (2 * CONTENT_H)))
}

# The player of the demo: 8 x 16 with its top-left at picture (124, 160).
PLAYER_X=124 PLAYER_Y=160 PLAYER_W=8 PLAYER_H=16

step=0
pid=
window=

say() { echo "e2e: $*"; }

fail() {
    echo "e2e: FAILED: $*" >&2
    echo "e2e: screenshots and the program's output are in $shots" >&2
    exit 1
}

check() {
    say "ok   $*"
}

# Polling loops run while `waiting` holds: it is true until SECONDS seconds
# (default 10) have passed since the `wait_from` before the loop.
wait_from() { wait_end=$((SECONDS + ${1:-10})); }
waiting() { [ "$SECONDS" -lt "$wait_end" ]; }

cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null
        for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    fi
}
trap cleanup EXIT

# --- screenshots and pixels ------------------------------------------------

# shot NAME: the whole screen into SHOT_FOLDER/NN-NAME.png; the path is left in $last.
shot() {
    step=$((step + 1))
    last=$(printf '%s/%02d-%s.png' "$shots" "$step" "$1")
    timeout 10 import -window root "$last" || fail "no screenshot could be taken ($1)"
}

# pixel FILE X Y: prints "R,G,B".
pixel() {
    convert "$1" -crop "1x1+$2+$3" +repage -depth 8 txt:- |
        sed -n '2s/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p'
}

# near A B: two "R,G,B" colours within 3 steps per channel.
near() {
    [[ $1 =~ ^[0-9]+,[0-9]+,[0-9]+$ && $2 =~ ^[0-9]+,[0-9]+,[0-9]+$ ]] || return 1
    local a b i d
    IFS=, read -r -a a <<<"$1"
    IFS=, read -r -a b <<<"$2"
    for i in 0 1 2; do
        d=$((a[i] - b[i]))
        [ "${d#-}" -le 3 ] || return 1
    done
}

# Screen tests for see(): each looks at $last, adds a line to $notes when it
# holds and leaves the reason in $why when it does not.

# is_pixel X Y COLOUR WHAT
is_pixel() {
    local got
    got=$(pixel "$last" "$1" "$2")
    near "$got" "$3" || { why="$4: pixel ($1, $2) is ($got), expected ($3)"; return 1; }
    notes+=("$4: ($1, $2) is ($3)")
}

# has_colour X Y W H COLOUR LEAST MOST WHAT: between LEAST and MOST pixels of
# the rectangle have the colour.
has_colour() {
    local n
    n=$(count "$last" "$1" "$2" "$3" "$4" "$5")
    if [ "$n" -lt "$6" ] || [ "$n" -gt "$7" ]; then
        why="$8: $n pixels of ($5) in ${3}x${4} at ($1, $2), expected $6 to $7"
        return 1
    fi
    notes+=("$8 ($n pixels of ($5))")
}

# shows_logo X Y W H LX LY WHAT: the rectangle shows the logo's rectangle at (LX, LY).
shows_logo() {
    local bad
    bad=$(differing "$last" "$1" "$2" "$3" "$4" "$logo" "$5" "$6")
    [ "$bad" = 0 ] || { why="$7: ${bad:-all} pixels differ from the logo picture"; return 1; }
    notes+=("$7")
}

# see NAME TEST...: screenshots until every TEST (a command line) holds on
# the same one, for up to 10 s; the program may take a moment to redraw.
see() {
    local name=$1 test n ok
    shift
    wait_from
    while waiting; do
        shot "$name"
        notes=()
        ok=1
        for test in "$@"; do eval "$test" || { ok=0; break; }; done
        if [ "$ok" = 1 ]; then
            for n in "${notes[@]}"; do check "$n"; done
            return
        fi
        sleep 0.25
    done
    fail "$name: $why"
}

# histogram FILE X Y W H: "COUNT R,G,B" for each colour in the rectangle.
histogram() {
    convert "$1" -crop "${4}x${5}+$2+$3" +repage -depth 8 -format %c histogram:info:- |
        sed -n 's/^ *\([0-9]*\): *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2,\3,\4/p'
}

# count FILE X Y W H COLOUR...: how many pixels of the rectangle have one of the colours.
count() {
    local file=$1 x=$2 y=$3 w=$4 h=$5
    shift 5
    local total=0 n c want
    while read -r n c; do
        for want in "$@"; do
            if near "$c" "$want"; then
                total=$((total + n))
                break
            fi
        done
    done < <(histogram "$file" "$x" "$y" "$w" "$h")
    echo "$total"
}

# differing FILE X Y W H REFERENCE RX RY: how many pixels of the rectangle
# differ from the same-sized rectangle of REFERENCE at (RX, RY).
differing() {
    local one="$shots/cmp-a.png" two="$shots/cmp-b.png"
    if ! convert "$1" -crop "${4}x${5}+$2+$3" +repage -type TrueColor "$one" ||
        ! convert "$6" -crop "${4}x${5}+$7+$8" +repage -type TrueColor "$two"; then
        echo -1
        return
    fi
    # compare: status 0 alike, 1 different, 2 trouble; AE may come as 1.8e+05
    local out status
    out=$(compare -metric AE -fuzz 1% "$one" "$two" null: 2>&1)
    status=$?
    if [ "$status" -gt 1 ] || ! [[ $out =~ ^[0-9.e+]+$ ]]; then
        echo "e2e: compare failed: $out" >&2
        echo -1
        return
    fi
    awk -v n="$out" 'BEGIN { printf "%d\n", n + 0 }'
}

# --- the window ---------------------------------------------------------

# geometry: "X Y W H" of the program's window (its content, menu bar included).
geometry() {
    local X='' Y='' WIDTH='' HEIGHT='' line
    while read -r line; do
        case $line in X=* | Y=* | WIDTH=* | HEIGHT=*) eval "$line" ;; esac
    done < <(timeout 5 xdotool getwindowgeometry --shell "$window" 2>/dev/null)
    echo "$X $Y $WIDTH $HEIGHT"
}

# wait_geometry "X Y W H" WHAT: up to 10 s for the window to take that place.
wait_geometry() {
    local got=
    wait_from
    while waiting; do
        got=$(geometry)
        [ "$got" = "$1" ] && { check "$2: window at $1 (x y width height)"; return; }
        sleep 0.1
    done
    fail "$2: the window is at '$got', expected '$1' (x y width height)"
}

# click X Y: a left click at a screen point.
click() {
    timeout 5 xdotool mousemove "$1" "$2" click 1 || fail "xdotool could not click at ($1, $2)"
    sleep 0.1
}

# menu TITLE_X ITEM_X WHAT: opens a popup by its title, then chooses its first item.
menu() {
    click $((SHELL_X + $1)) $((SHELL_Y + TITLE_Y))
    see "menu-$3" \
        "is_pixel $((SHELL_X + $1)) $((SHELL_Y + 1)) $MENU_OPEN 'the $3 menu is open'" \
        "is_pixel $((SHELL_X + $2 - 30)) $((SHELL_Y + FIRST_ITEM_Y)) $MENU_FACE 'its popup is drawn'"
    click $((SHELL_X + $2)) $((SHELL_Y + FIRST_ITEM_Y))
}

# hold KEY SECONDS: press, hold and release a key; a key state is looked at
# once per frame, so a bare press-and-release could be missed.
hold() {
    timeout 5 xdotool windowfocus "$window" 2>/dev/null
    timeout 5 xdotool keydown "$1" || fail "xdotool could not press $1"
    sleep "$2"
    timeout 5 xdotool keyup "$1" || fail "xdotool could not release $1"
}

# --- the player -------------------------------------------------------------

# player_colours FILE: the colours inside the player's box that the
# background right around it does not have, one per line. SCALE and the
# origin give where the picture is on the screen.
player_colours() {
    local file=$1 s=$SCALE
    local bx=$((PICTURE_X + PLAYER_X * s)) by=$((PICTURE_Y + PLAYER_Y * s))
    local around
    around=$( {
        histogram "$file" $((bx - 16 * s)) "$by" $((16 * s)) $((PLAYER_H * s))
        histogram "$file" $((bx + PLAYER_W * s)) "$by" $((16 * s)) $((PLAYER_H * s))
        histogram "$file" $((bx - 8 * s)) $((by - 8 * s)) $((24 * s)) $((8 * s))
        histogram "$file" $((bx - 8 * s)) $((by + PLAYER_H * s)) $((24 * s)) $((8 * s))
    } | cut -d' ' -f2 | sort -u)
    local n c a seen
    while read -r n c; do
        seen=0
        for a in $around; do near "$c" "$a" && { seen=1; break; }; done
        [ "$seen" = 0 ] && echo "$c"
    done < <(histogram "$file" "$bx" "$by" $((PLAYER_W * s)) $((PLAYER_H * s)))
}

# in_box FILE: pixels of the player's colours in the player's start box.
in_box() {
    local s=$SCALE
    count "$1" $((PICTURE_X + PLAYER_X * s)) $((PICTURE_Y + PLAYER_Y * s)) \
        $((PLAYER_W * s)) $((PLAYER_H * s)) "${player[@]}"
}

# right_of FILE: pixels of the player's colours on the player's lines right of its start box.
right_of() {
    local s=$SCALE
    count "$1" $((PICTURE_X + (PLAYER_X + PLAYER_W) * s)) $((PICTURE_Y + PLAYER_Y * s)) \
        $(((256 - PLAYER_X - PLAYER_W) * s)) $((PLAYER_H * s)) "${player[@]}"
}

# wait_player WHAT: up to 10 s of frames until the player stands in its
# start box; sets $player (its colours) and $player_pixels.
wait_player() {
    player=()
    wait_from
    while waiting; do
        shot "$1"
        mapfile -t player < <(player_colours "$last")
        if [ ${#player[@]} -gt 0 ]; then
            player_pixels=$(in_box "$last")
            if [ "$player_pixels" -ge $((32 * SCALE * SCALE)) ]; then
                check "$1: the player is at picture ($PLAYER_X, $PLAYER_Y): $player_pixels pixels of colours (${player[*]}) that the background around it lacks"
                return
            fi
        fi
        sleep 0.25
    done
    fail "$1: no player at picture ($PLAYER_X, $PLAYER_Y) in distinct colours after 10 s (last colours: '${player[*]}')"
}

# --- the run --------------------------------------------------------------

[ -x "$program" ] || fail "no program at $program"
unset SDL_VIDEODRIVER
# The test is about the window: a machine without sound hardware must not
# change what it does.
export SDL_AUDIODRIVER=dummy

say "starting $program in $game"
(cd "$game" && exec "$program") >"$shots/program.log" 2>&1 &
pid=$!

window=$(timeout 10 xdotool search --sync --onlyvisible --name '^VopNES v\.0\.1\.0' | head -1)
[ -n "$window" ] || fail "no window titled 'VopNES v.0.1.0 ...' appeared within 10 s"
check "the window appeared (X id $window)"
wait_geometry "$SHELL_X $SHELL_Y $SHELL_W $SHELL_H" "the shell"
see shell \
    "shows_logo $CLIENT_X $CLIENT_Y 504 366 0 0 'the client area shows the logo picture'" \
    "is_pixel $((SHELL_X + 400)) $((SHELL_Y + 9)) $MENU_FACE 'the menu bar'"

# Alt+F opens the File menu with its first item highlighted; Enter chooses
# it, "Rom Finder": the panel at client (0, 0), 136 x 350, the demo in its
# first row, selected.
timeout 5 xdotool windowfocus "$window" 2>/dev/null
timeout 5 xdotool keydown Alt_L || fail "xdotool could not press Alt"
sleep 0.1
timeout 5 xdotool key f || fail "xdotool could not press F"
timeout 5 xdotool keyup Alt_L || fail "xdotool could not release Alt"
see alt-f \
    "is_pixel $((SHELL_X + FILE_X)) $((SHELL_Y + 1)) $MENU_OPEN 'Alt+F opened the File menu'" \
    "is_pixel $((SHELL_X + FILE_FIRST_X - 30)) $((SHELL_Y + FIRST_ITEM_Y)) $MENU_OPEN 'its first item is highlighted'"
timeout 5 xdotool key Return || fail "xdotool could not press Enter"
see rom-finder \
    "is_pixel $((CLIENT_X + 50)) $((CLIENT_Y + 1)) $FRAME_LIGHT 'the ROM Finder'\''s frame'" \
    "is_pixel $((CLIENT_X + 80)) $((CLIENT_Y + 10)) $PANEL_GREY 'its title bar'" \
    "is_pixel $((CLIENT_X + 60)) $((CLIENT_Y + 300)) $WHITE 'its list'" \
    "has_colour $((CLIENT_X + 8)) $((CLIENT_Y + 24)) 110 16 $HIGHLIGHT 20 9999 'the first row is highlighted'" \
    "has_colour $((CLIENT_X + 8)) $((CLIENT_Y + 44)) 110 280 $HIGHLIGHT 0 0 'no other row is'" \
    "shows_logo $((CLIENT_X + 140)) $CLIENT_Y 364 366 140 0 'the logo right of the panel is untouched'"

# A double-click on the demo's row starts it: Windowed x1 from vop.ini.
timeout 5 xdotool mousemove $((CLIENT_X + 30)) $((CLIENT_Y + 30)) click --repeat 2 --delay 80 1 ||
    fail "xdotool could not double-click"
wait_geometry "$GAME_X $GAME_Y $X1_W $X1_H" "Windowed x1 session"
SCALE=1
wait_player x1-start
first_pixels=$player_pixels

# Frames run: the field scrolls under the still status bar (the top 4 tile
# rows; only their left part, which holds no counter). Without input the
# player stays where it is.
start_shot=$last
sleep 0.4
shot x1-still
field=$(differing "$last" $PICTURE_X $((PICTURE_Y + 40)) 256 110 "$start_shot" $PICTURE_X $((PICTURE_Y + 40)))
[ "${field:-0}" -ge 200 ] || fail "the field did not scroll in 0.4 s: ${field:-0} pixels changed"
check "frames run: the field scrolled ($field pixels changed in 0.4 s)"
bar=$(differing "$last" $PICTURE_X $PICTURE_Y 64 32 "$start_shot" $PICTURE_X $PICTURE_Y)
[ "$bar" = 0 ] || fail "the status bar moved: ${bar:-all} pixels of its left part changed"
check "the status bar stayed still"
still=$(in_box "$last")
[ "$still" -ge $((first_pixels * 3 / 4)) ] ||
    fail "the player left its place without any key held ($still of $first_pixels pixels stayed)"
check "with no key held the player stays ($still of $first_pixels pixels)"
right_before=$(right_of "$last")

# Holding Right moves it right: 1 pixel a frame, and half a second is far
# more frames than its width.
hold Right 0.5
moved=0
wait_from 5
while waiting; do
    shot x1-moved
    left=$(in_box "$last")
    right=$(right_of "$last")
    if [ "$left" -le $((first_pixels / 4)) ] && [ $((right - right_before)) -ge $((first_pixels * 3 / 4)) ]; then
        moved=1
        break
    fi
    sleep 0.25
done
[ "$moved" = 1 ] || fail "holding Right did not move the player right: $left of $first_pixels pixels still at the start, $right_before -> $right right of it"
check "holding Right moved the player: $left pixels left at the start, $right_before -> $right right of it"

# The Cpu popup is wider than the x1 window: it shows whole, in a window of
# its own reaching past the window's right edge. Esc closes it, and the keys
# are the window's again.
click $((GAME_X + CPU_X)) $((GAME_Y + TITLE_Y))
see cpu-popup-x1 \
    "is_pixel $((GAME_X + CPU_X)) $((GAME_Y + 1)) $MENU_OPEN 'the Cpu menu is open over the session'" \
    "is_pixel $((GAME_X + X1_W + 20)) $((GAME_Y + FIRST_ITEM_Y + 20)) $MENU_FACE 'its popup goes on past the window'"
hold Escape 0.15
see cpu-popup-closed \
    "is_pixel $((GAME_X + CPU_X)) $((GAME_Y + 1)) $MENU_FACE 'Esc closed the menu'" \
    "is_pixel $((GAME_X + X1_W + 20)) $((GAME_Y + FIRST_ITEM_Y + 20)) $BLACK 'and its popup'"

# Esc ends the session: the shell comes back at (30, 30) with the logo and the panel.
hold Escape 0.15
wait_geometry "$SHELL_X $SHELL_Y $SHELL_W $SHELL_H" "after Esc"
see after-esc \
    "shows_logo $((CLIENT_X + 140)) $CLIENT_Y 364 366 140 0 'the logo is back'" \
    "is_pixel $((CLIENT_X + 80)) $((CLIENT_Y + 10)) $PANEL_GREY 'the ROM Finder is still open'"

# F2 while no game runs, after a windowed session: full screen, and as
# nothing is drawn into it, the shell scaled over the screen. There is no
# window manager here: the program covers the screen itself.
hold F2 0.15
wait_geometry "0 0 $SCREEN_W $SCREEN_H" "F2 while idle: full screen"
logo_colour=$(pixel "$logo" 300 200)
read -r bar_x bar_y < <(on_screen 400 9)
read -r title_x title_y < <(on_screen 80 $((19 + 10)))
read -r list_x list_y < <(on_screen 60 $((19 + 300)))
read -r logo_x logo_y < <(on_screen 300 $((19 + 200)))
read -r file_x file_y < <(on_screen $FILE_X $TITLE_Y)
read -r open_x open_y < <(on_screen $FILE_X 1)
see f2-full-screen \
    "is_pixel $bar_x $bar_y $MENU_FACE 'the menu bar, scaled'" \
    "is_pixel $title_x $title_y $PANEL_GREY 'the ROM Finder'\''s title bar, scaled'" \
    "is_pixel $list_x $list_y $WHITE 'its list'" \
    "is_pixel $logo_x $logo_y $logo_colour 'the logo'" \
    "is_pixel 3 400 $BLACK 'black beside the scaled shell'"
# It answers the mouse where it is shown: File opens, a click on the logo closes it.
click "$file_x" "$file_y"
see f2-full-screen-menu "is_pixel $open_x $open_y $MENU_OPEN 'a click on File opens its menu'"
click "$logo_x" "$logo_y"
see f2-full-screen-menu-closed "is_pixel $open_x $open_y $MENU_FACE 'a click beside it closes it'"

# F2 again: the window placed and sized as a session's, the shell at its
# client area's corner.
hold F2 0.15
wait_geometry "$GAME_X $GAME_Y $X1_W $X1_H" "F2 again while idle: a session's window"
see f2-window \
    "is_pixel $((PICTURE_X + 80)) $((PICTURE_Y + 10)) $PANEL_GREY 'the ROM Finder at the client area'\''s corner'" \
    "shows_logo $((PICTURE_X + 140)) $PICTURE_Y 117 234 140 0 'the logo beside it'"
click $((GAME_X + FILE_X)) $((GAME_Y + TITLE_Y))
see f2-window-menu "is_pixel $((GAME_X + FILE_X)) $((GAME_Y + 1)) $MENU_OPEN 'a click on File opens its menu'"
click $((PICTURE_X + 200)) $((PICTURE_Y + 100))
see f2-window-menu-closed "is_pixel $((GAME_X + FILE_X)) $((GAME_Y + 1)) $MENU_FACE 'a click beside it closes it'"
hold Escape 0.15
wait_geometry "$SHELL_X $SHELL_Y $SHELL_W $SHELL_H" "Esc while idle"

# Options > Video: Video Config at client (0, 0), 160 x 145, over the ROM
# Finder, with the mode from vop.ini highlighted. Mode rows are 18 pixels
# apart from dy 25 and answer 20-pixel bands from dy 21.
menu $OPTIONS_X $OPTIONS_FIRST_X Options
see video-config \
    "is_pixel $((CLIENT_X + 100)) $((CLIENT_Y + 10)) $PANEL_GREY 'Video Config'\''s title bar'" \
    "is_pixel $((CLIENT_X + 140)) $((CLIENT_Y + 1)) $FRAME_LIGHT 'its frame'" \
    "is_pixel $((CLIENT_X + 60)) $((CLIENT_Y + 300)) $WHITE 'the ROM Finder below it'" \
    "has_colour $((CLIENT_X + 7)) $((CLIENT_Y + 61)) 144 18 $HIGHLIGHT 20 9999 '\"Windowed x1\" is highlighted'" \
    "has_colour $((CLIENT_X + 7)) $((CLIENT_Y + 79)) 144 18 $HIGHLIGHT 0 0 '\"Windowed x2\" is not'"

# "FullScreen Non-Vsync", then Run: the picture over the whole screen
# (before, without a window manager, a magnified corner in a small window).
click $((CLIENT_X + 40)) $((CLIENT_Y + 50))
see full-screen-mode \
    "has_colour $((CLIENT_X + 7)) $((CLIENT_Y + 43)) 144 18 $HIGHLIGHT 20 9999 '\"FullScreen Non-Vsync\" is highlighted'"
menu $CPU_X $CPU_FIRST_X Cpu
wait_geometry "0 0 $SCREEN_W $SCREEN_H" "FullScreen Non-Vsync session"
# The picture's 256 columns take 819 screen columns; the 64 never drawn
# (palette entry 0, grey) the rest, to the screen's right edge.
see full-screen-game \
    "is_pixel 400 50 0,0,191 'the status bar at the top of the screen'" \
    "is_pixel 400 750 120,120,120 'the street at its bottom'" \
    "has_colour 824 0 200 $SCREEN_H 127,127,127 153600 153600 'the undrawn columns reach the right edge'"
fs_shot=$last
sleep 0.4
shot full-screen-runs
field=$(differing "$last" 0 130 819 350 "$fs_shot" 0 130)
[ "${field:-0}" -ge 200 ] || fail "full screen: the field did not scroll in 0.4 s: ${field:-0} pixels changed"
check "full screen: frames run ($field pixels changed in 0.4 s)"
hold Escape 0.15
wait_geometry "$SHELL_X $SHELL_Y $SHELL_W $SHELL_H" "after Esc from full screen"

click $((CLIENT_X + 40)) $((CLIENT_Y + 85))
see windowed-x2 \
    "has_colour $((CLIENT_X + 7)) $((CLIENT_Y + 79)) 144 18 $HIGHLIGHT 20 9999 'after the click \"Windowed x2\" is highlighted'" \
    "has_colour $((CLIENT_X + 7)) $((CLIENT_Y + 61)) 144 18 $HIGHLIGHT 0 0 '\"Windowed x1\" no longer is'"

# Cpu > Run starts the selected image again, now at twice the size.
menu $CPU_X $CPU_FIRST_X Cpu
wait_geometry "$GAME_X $GAME_Y $X2_W $X2_H" "Windowed x2 session"
SCALE=2
wait_player x2-start
[ "$player_pixels" -ge $((first_pixels * 3)) ] ||
    fail "the player at twice the size has $player_pixels pixels, against $first_pixels at x1"
check "the player is drawn at twice the size ($first_pixels -> $player_pixels pixels)"
see x2-window \
    "is_pixel $((GAME_X + 500)) $((GAME_Y + 9)) $MENU_FACE 'the menu bar spans the wider window'" \
    "is_pixel $((GAME_X + X2_W + 4)) $((GAME_Y + 200)) $BLACK 'nothing is drawn right of it'"

# The window manager's close request: the program saves its settings and ends.
timeout 10 python3 "$here/close_window.py" "$window" || fail "the close request could not be sent"
for _ in $(seq 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the program still runs 15 s after the close request"
wait "$pid"
status=$?
pid=
[ "$status" = 0 ] || fail "the program ended with status $status after the close request"
check "the close request ended the program (status 0)"

ini="$game/vop.ini"
[ -f "$ini" ] || fail "no vop.ini after closing"
size=$(wc -c <"$ini")
[ "$size" = 60 ] || fail "vop.ini is $size bytes, expected 60"
words=$(od -An -v -tu4 --endian=little "$ini" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
# pad1Device pad2Device flipping hardwareFill videoMode noVsync windowScale, then 32 zero bytes
expected="0 0 0 0 3 1 2 0 0 0 0 0 0 0 0"
[ "$words" = "$expected" ] || fail "vop.ini holds '$words', expected '$expected'"
check "vop.ini is 60 bytes: Windowed x2 (videoMode 3, noVsync 1, windowScale 2)"
[ -e "$game/vop.ini.tmp" ] && fail "vop.ini.tmp was left behind"

say "all checks passed"
