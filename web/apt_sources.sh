#!/usr/bin/env bash
# The source-package list of this machine's Debian archives, for apt's
# private configuration in build_deps.sh:
#   bash web/apt_sources.sh ETC_APT CODENAME OUT
# reads ETC_APT/sources.list and ETC_APT/sources.list.d/*.list (one-line
# entries) and ETC_APT/sources.list.d/*.sources (deb822 stanzas), and writes
# the same archives, suites, components and options (Signed-By among them,
# so the signature is checked as for any package) as deb-src entries into
# OUT/debian-src.list and OUT/debian-src.sources. Installers and debootstrap
# write the one-line form, some images only the deb822 one.
#
# An archive is Debian's when one of its suites is the release's (CODENAME,
# or stable, testing, unstable, sid... with -updates, -security or
# /updates): other vendors' archives (their own suite names) may keep no
# sources, and apt-get update would fail on them. Exits 1 with a line when
# no Debian archive is found.
set -euo pipefail

etc=${1:?usage: apt_sources.sh ETC_APT CODENAME OUT}
codename=${2:?usage: apt_sources.sh ETC_APT CODENAME OUT}
out=${3:?usage: apt_sources.sh ETC_APT CODENAME OUT}
mkdir -p "$out"
releases="$codename stable oldstable oldoldstable testing unstable sid experimental"

lists=()
[ -f "$etc/sources.list" ] && lists+=("$etc/sources.list")
stanzas=()
for f in "$etc"/sources.list.d/*.list; do [ -f "$f" ] && lists+=("$f"); done
for f in "$etc"/sources.list.d/*.sources; do [ -f "$f" ] && stanzas+=("$f"); done

# One-line: "deb [options] URI SUITE COMPONENT...", the options optional.
awk -v releases="$releases" '
    function debian(suite,   base, n, r, i) {
        base = suite
        sub(/[-\/].*/, "", base)
        n = split(releases, r, " ")
        for (i = 1; i <= n; ++i) if (base == r[i]) return 1
        return 0
    }
    {
        sub(/#.*/, "")
        if ($1 != "deb") next
        line = $0
        sub(/^[ \t]*deb[ \t]+/, "", line)
        options = ""
        if (substr(line, 1, 1) == "[") {
            end = index(line, "]")
            if (end == 0) next
            options = substr(line, 1, end) " "
            line = substr(line, end + 1)
        }
        n = split(line, f, " ")
        if (n < 3 || !debian(f[2])) next
        entry = "deb-src " options f[1]
        for (i = 2; i <= n; ++i) entry = entry " " f[i]
        print entry
    }' ${lists[@]+"${lists[@]}"} </dev/null | awk '!seen[$0]++' >"$out/debian-src.list"

# deb822: a stanza a paragraph; "Types: deb" (or "deb deb-src") becomes
# deb-src, every other field stays as it stands.
awk -v releases="$releases" '
    BEGIN { RS = ""; FS = "\n" }
    function debian(suites,   n, s, i, base, m, r, j) {
        n = split(suites, s, " ")
        m = split(releases, r, " ")
        for (i = 1; i <= n; ++i) {
            base = s[i]
            sub(/[-\/].*/, "", base)
            for (j = 1; j <= m; ++j) if (base == r[j]) return 1
        }
        return 0
    }
    {
        types = ""; suites = ""; enabled = "yes"; kept = ""
        for (i = 1; i <= NF; ++i) {
            line = $i
            if (line ~ /^#/) continue
            if (tolower(line) ~ /^types:/) { types = substr(line, 7); continue }
            if (tolower(line) ~ /^suites:/) suites = substr(line, 8)
            if (tolower(line) ~ /^enabled:/) { enabled = tolower(substr(line, 9)); gsub(/[ \t]/, "", enabled) }
            kept = kept line "\n"
        }
        if (enabled == "no" || (" " types " ") !~ /[ \t]deb[ \t]/ || !debian(suites)) next
        printf "%sTypes: deb-src\n%s", (printed++ ? "\n" : ""), kept
    }' ${stanzas[@]+"${stanzas[@]}"} </dev/null >"$out/debian-src.sources"

# apt takes an empty .list but may refuse an empty .sources.
for f in "$out/debian-src.list" "$out/debian-src.sources"; do [ -s "$f" ] || rm -f "$f"; done
if [ ! -e "$out/debian-src.list" ] && [ ! -e "$out/debian-src.sources" ]; then
    echo "apt_sources.sh: no Debian archive of $codename in $etc/sources.list or $etc/sources.list.d/ to take the source packages from" >&2
    exit 1
fi
