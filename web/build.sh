#!/usr/bin/env bash
# The web build, once emscripten, chromium and node are there (build.sh web
# and build.sh test install them):
#   bash web/build.sh [all|png]
#   bash web/build.sh packages    the Debian packages it needs, on one line
# builds the wasm libraries into build-web/deps (kept from run to run: all
# of them, or png, only zlib and libpng, which is what the player page
# links; the program page is then left out), installs the browser tests' npm
# packages from the lock file, and builds the pages into build-web/site/.
set -euo pipefail
cd "$(dirname "$0")/.."

deps=${1:-all}
if [ "$deps" = packages ]; then
    # cc65 for the demo cartridge, dpkg-dev to unpack the libraries' sources.
    packages=(emscripten chromium cc65 dpkg-dev cmake make python3)
    # Node's own packages bring npm with them; Debian's nodejs has it apart.
    command -v npm >/dev/null || packages+=(nodejs npm)
    echo "${packages[*]}"
    exit 0
fi
# Debian's emscripten finds its JavaScript modules (acorn) only there.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

bash web/build_deps.sh build-web/deps "$deps"

# Reinstalled only when the lock file changed since the last install.
if [ ! -e web/node_modules/.package-lock.json ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
    (cd web && npm ci --no-audit --no-fund)
fi

emcmake cmake -S . -B build-web -DVOP_WERROR="${VOP_WERROR:-OFF}" -DCMAKE_FIND_ROOT_PATH="$PWD/build-web/deps/prefix" >/dev/null
cmake --build build-web -j "$(nproc 2>/dev/null || echo 2)"
