#!/usr/bin/env bash
# Includes go one way across the sides: the machine includes only the
# machine; the frame tool the machine and itself; the program the machine,
# the platform layer and itself; the platform layer (every file in
# platform/) only itself; and nothing but the layer includes SDL. The sides
# are the build's own lists (CMakeLists.txt), so a file listed on one side
# cannot lean on another unseen; a file in the design's folders that no list
# holds fails too, and so does a file name used twice.
#   bash tests/include_sides.sh SOURCE_DIR machine FILES... program FILES... tool FILES...
set -euo pipefail
root=$1
shift

declare -A side
current=""
for arg in "$@"; do
    case "$arg" in
    machine | program | tool) current=$arg ;;
    *)
        if [ -z "$current" ]; then
            echo "include_sides: a file before any side: $arg" >&2
            exit 2
        fi
        if [ -n "${side[$arg]:-}" ]; then
            echo "include_sides: $arg is listed twice (${side[$arg]}, $current)" >&2
            exit 2
        fi
        side[$arg]=$current
        ;;
    esac
done
cd "$root"
for file in platform/*.cpp platform/*.h; do side[$file]=platform; done
# A listed file outside the tree is one the build generates; its folder is
# on the compiler's include path, so includes are looked for there too.
generated=()
for file in "${!side[@]}"; do
    [[ $file == /* ]] && generated+=("$(dirname "$file")")
done
if [ "${#side[@]}" -lt 10 ]; then
    echo "include_sides: hardly any files given" >&2
    exit 2
fi

# What each side may include.
declare -A allowed=(
    [machine]=" machine "
    [tool]=" machine tool "
    [program]=" machine platform program "
    [platform]=" platform "
)

failures=0
checked=0
for file in "${!side[@]}"; do
    [ -f "$file" ] || { echo "listed but missing: $file"; failures=$((failures + 1)); continue; }
    from=${side[$file]}
    while IFS= read -r included; do
        checked=$((checked + 1))
        target=$included
        # As the compiler finds it: beside the file first, then from the root,
        # then in a folder of generated files.
        if [ -f "$(dirname "$file")/$included" ]; then
            target=$(realpath -m --relative-to=. "$(dirname "$file")/$included")
        elif [ ! -f "$included" ]; then
            for folder in "${generated[@]}"; do
                [ -f "$folder/$included" ] && target=$folder/$included && break
            done
        fi
        to=${side[$target]:-}
        if [ -z "$to" ]; then
            echo "$file includes $included, which is on no side"
            failures=$((failures + 1))
        elif [[ ${allowed[$from]} != *" $to "* ]]; then
            echo "$file ($from) includes $target ($to)"
            failures=$((failures + 1))
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
    if [ "$from" != platform ] && grep -qE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<SDL' "$file"; then
        echo "$file ($from) includes SDL"
        failures=$((failures + 1))
    fi
done
# Every source of the design's folders is on a side.
for file in $(find cpu memory ppu video input sound driver shell resources tools \( -name '*.cpp' -o -name '*.h' \) | sort); do
    if [ -z "${side[$file]:-}" ]; then
        echo "on no side (add it to a list in CMakeLists.txt): $file"
        failures=$((failures + 1))
    fi
done

# Each name once: a file's name alone tells which it is.
while read -r count name; do
    echo "file name used $count times: $name"
    failures=$((failures + 1))
done < <(printf '%s\n' "${!side[@]}" | sed 's|.*/||' | sort | uniq -cd)

if [ $failures -ne 0 ]; then
    echo "include_sides: $failures wrong"
    exit 1
fi
echo "include_sides: ${#side[@]} files, $checked includes, each on its side"
