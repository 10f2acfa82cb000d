#!/usr/bin/env bash
# The program's install as a desktop finds it: `cmake --install` of the build
# into a scratch prefix, then the desktop entry (desktop-file-validate, when
# there), the program and the icon it names, the icon in the theme's folder
# of its real size, and both manual pages, found by man and rendered by groff
# without a warning (each left out, and said, where the tool is missing).
#
#   install_test.sh CMAKE BUILD_DIR
set -u

if [ $# -ne 2 ]; then
    echo "usage: install_test.sh CMAKE BUILD_DIR" >&2
    exit 2
fi
work=$(mktemp -d -t vop-install.XXXXXX)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

failed=0
fail() {
    echo "install: FAILED: $*"
    failed=1
}

if ! "$1" --install "$2" --prefix "$prefix" >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    echo "install: FAILED: cmake --install"
    exit 1
fi

entry=$prefix/share/applications/vopnes.desktop
[ -f "$entry" ] || { echo "install: FAILED: no $entry"; exit 1; }
if command -v desktop-file-validate >/dev/null; then
    # It exits 0 on hints and warnings too: any word from it fails.
    report=$(desktop-file-validate "$entry" 2>&1)
    status=$?
    [ "$status" -eq 0 ] && [ -z "$report" ] || fail "desktop-file-validate ($status): $report"
else
    echo "install: desktop-file-validate missing, the entry's keys not checked"
fi
key() { sed -n "s/^$1=//p" "$entry"; }
[ "$(key Name)" = VopNES ] || fail "Name is '$(key Name)'"
[ "$(key Categories)" = "Game;Emulator;" ] || fail "Categories are '$(key Categories)'"
exec=$(key Exec)
[ -x "$prefix/bin/$exec" ] || fail "Exec=$exec names no installed program"

# An icon theme looks for an icon in the folder of its size: the PNG's
# header (width and height, big-endian, at bytes 16 and 20) must agree.
icon=$(key Icon)
icons=("$prefix"/share/icons/hicolor/*/apps/"$icon".png)
if [ ! -f "${icons[0]}" ]; then
    fail "Icon=$icon is not in the hicolor theme"
else
    for file in "${icons[@]}"; do
        folder=$(basename "$(dirname "$(dirname "$file")")")
        signature=$(od -An -tx1 -N8 "$file" | tr -d ' \n')
        size=$(od -An -tu4 --endian=big -j16 -N8 "$file" | awk '{print $1 "x" $2}')
        [ "$signature" = 89504e470d0a1a0a ] || fail "$file is not a PNG"
        [ "$size" = "$folder" ] || fail "$file is $size, in the folder $folder"
    done
fi

# Both manual pages: the program's, written by hand, and the frame tool's,
# made from its option table.
for name in vopnes vopframes; do
    page=$prefix/share/man/man1/$name.1
    if [ ! -f "$page" ]; then
        fail "no $page"
        continue
    fi
    if command -v man >/dev/null; then
        found=$(MANPATH=$prefix/share/man man -w "$name" 2>&1)
        [ "$found" = "$page" ] || fail "man -w $name gives '$found'"
    else
        echo "install: man missing, the page's search not checked"
    fi
    if command -v groff >/dev/null; then
        # A page may have a table: tbl first, as man runs it.
        warnings=$(groff -t -man -ww -z "$page" 2>&1)
        [ -z "$warnings" ] || fail "groff warns on $name.1: $warnings"
    else
        echo "install: groff missing, the page not rendered"
    fi
    grep -q '@[A-Z_]*@' "$page" && fail "$name.1 holds an unreplaced @VARIABLE@"
done

[ "$failed" -eq 0 ] && echo "install: the desktop entry, its program, its icon and the manual pages are in place"
exit "$failed"
