#!/usr/bin/env bash
# web/apt_sources.sh on the two forms of a Debian machine's source list: the
# deb-src entries it writes are the Debian archives' and no other's, and apt
# itself reads them as the Sources of exactly those archives.
#   bash tests/apt_sources_test.sh SOURCE_DIR
set -euo pipefail
script=$1/web/apt_sources.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# The Sources index URIs apt would fetch with OUT as its only source list.
sources_of() {
    mkdir -p "$work/lists/partial"
    apt-get -o Dir::Etc::sourcelist=/dev/null -o Dir::Etc::sourceparts="$1" -o Dir::State::Lists="$work/lists" \
        --print-uris update | grep -o "^'[^']*/source/Sources[^']*'" | tr -d "'" | sort
}

check() {
    local name=$1 etc=$2 expected=$3 out=$work/out-$1 got
    bash "$script" "$etc" bookworm "$out"
    got=$(sources_of "$out")
    if [ "$got" != "$expected" ]; then
        echo "FAIL $name: apt reads"
        echo "$got"
        echo "expected"
        echo "$expected"
        failed=1
    fi
}

# An installer's or debootstrap's machine: one-line entries, with options,
# comments, a source entry already there, a vendor's archive beside them.
mkdir -p "$work/oneline/sources.list.d"
cat >"$work/oneline/sources.list" <<'EOF'
# deb http://mirror.invalid/debian bookworm main
deb http://mirror.invalid/debian bookworm main contrib
deb-src http://mirror.invalid/debian bookworm main contrib
deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://security.invalid/debian-security bookworm-security main
	deb http://mirror.invalid/debian bookworm-updates main # the updates
EOF
cat >"$work/oneline/sources.list.d/vendor.list" <<'EOF'
deb [signed-by=/usr/share/keyrings/vendor.gpg] http://vendor.invalid/apt nodistro main
EOF
check one-line "$work/oneline" "$(printf '%s\n' \
    http://mirror.invalid/debian/dists/bookworm-updates/main/source/Sources.xz \
    http://mirror.invalid/debian/dists/bookworm/contrib/source/Sources.xz \
    http://mirror.invalid/debian/dists/bookworm/main/source/Sources.xz \
    http://security.invalid/debian-security/dists/bookworm-security/main/source/Sources.xz | sort)"
if ! grep -qx 'deb-src \[arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg\] http://security.invalid/debian-security bookworm-security main' \
    "$work/out-one-line/debian-src.list"; then
    echo "FAIL one-line: the entry's options are not kept"
    failed=1
fi

# An image's deb822 file, with a disabled stanza and a vendor's.
mkdir -p "$work/deb822/sources.list.d"
cat >"$work/deb822/sources.list.d/debian.sources" <<'EOF'
Types: deb
URIs: http://mirror.invalid/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb deb-src
URIs: http://security.invalid/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://mirror.invalid/debian
Suites: bookworm-backports
Components: main
Enabled: no
EOF
cat >"$work/deb822/sources.list.d/vendor.sources" <<'EOF'
Types: deb
URIs: http://vendor.invalid/apt
Suites: nodistro
Components: main
Signed-By: /usr/share/keyrings/vendor.gpg
EOF
check deb822 "$work/deb822" "$(printf '%s\n' \
    http://mirror.invalid/debian/dists/bookworm-updates/main/source/Sources.xz \
    http://mirror.invalid/debian/dists/bookworm/main/source/Sources.xz \
    http://security.invalid/debian-security/dists/bookworm-security/main/source/Sources.xz | sort)"
if ! grep -q '^Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg$' "$work/out-deb822/debian-src.sources"; then
    echo "FAIL deb822: the keyring is not kept"
    failed=1
fi

# No Debian archive at all: a clear line and a failure, not an empty list.
mkdir -p "$work/none/sources.list.d"
cp "$work/oneline/sources.list.d/vendor.list" "$work/none/sources.list.d/"
if bash "$script" "$work/none" bookworm "$work/out-none" 2>"$work/none.err"; then
    echo "FAIL none: succeeded without a Debian archive"
    failed=1
elif ! grep -q 'no Debian archive' "$work/none.err"; then
    echo "FAIL none: says"
    cat "$work/none.err"
    failed=1
fi
exit $failed
