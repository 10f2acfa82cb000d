#!/usr/bin/env bash
# The machine library stands alone: none of its objects refers to a symbol
# that the platform layer or the program defines, nor to one of SDL's,
# whether or not a link would pull that object in (a static archive hides
# such a reference until some user happens to need the object).
#   bash tests/machine_alone.sh NM MACHINE.a PLATFORM.a PROGRAM.a
set -euo pipefail
nm=$1
machine=$2
shift 2

defined=$(mktemp)
trap 'rm -f "$defined"' EXIT
# Strong definitions only: inline functions and template instances (weak
# symbols) turn up in every library that uses them.
"$nm" -g -P --defined-only "$@" | awk 'NF >= 2 && $2 ~ /^[TDBR]$/ { print $1 }' | sort -u > "$defined"
if [ ! -s "$defined" ]; then
    echo "machine_alone: no symbols defined in $*" >&2
    exit 2
fi

# nm -A -P: "archive[object]: symbol U" for each reference.
references=$("$nm" -u -A -P "$machine")
if [ -z "$references" ]; then
    echo "machine_alone: no references at all in $machine" >&2
    exit 2
fi
outside=$(awk -v list="$defined" '
    BEGIN { while ((getline s < list) > 0) known[s] = 1 }
    { object = $1; sub(/^.*\[/, "", object); sub(/\]:$/, "", object) }
    ($2 in known) || $2 ~ /^(SDL|TTF)_/ { print object ": " $2 }' <<< "$references")
if [ -n "$outside" ]; then
    echo "vop_machine refers to the platform layer or the program:"
    if command -v c++filt > /dev/null; then c++filt <<< "$outside"; else echo "$outside"; fi
    exit 1
fi
echo "vop_machine: $(wc -l <<< "$references") references, none to the layer or the program"
