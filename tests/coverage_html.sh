#!/usr/bin/env bash
# Debian's genhtml (lcov) renders vopframes' --coverage file of the coverage
# cartridge into HTML without a warning or an error.
#   coverage_html.sh VOPFRAMES COVERAGE.NES GENHTML
set -euo pipefail
tool=$1 image=$2 genhtml=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

"$tool" "$image" --frames 3 --no-png --coverage "$dir/coverage.info"
if ! out=$("$genhtml" "$dir/coverage.info" --output-directory "$dir/html" 2>&1); then
    printf '%s\n' "$out"
    echo "coverage_html.sh: genhtml failed" >&2
    exit 1
fi
printf '%s\n' "$out"
if grep -q -E 'WARNING|ERROR' <<<"$out"; then
    echo "coverage_html.sh: genhtml warned" >&2
    exit 1
fi
# The page of the source file, not only the index.
if [ -z "$(find "$dir/html" -name 'coverage.s.gcov.html' -size +0)" ]; then
    echo "coverage_html.sh: no page of coverage.s" >&2
    exit 1
fi
