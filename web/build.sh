#!/usr/bin/env bash
# The web build, once emscripten, chromium and node are there (build.sh web
# and build.sh test install them):
#   bash web/build.sh [all]
#   bash web/build.sh packages    the Debian packages it needs, on one line
# builds the wasm libraries into build-web/deps (kept from run to run),
# installs the browser tests' npm packages from the lock file, and builds
# the pages into build-web/site/.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-all}
if [ "$mode" = packages ]; then
    # cc65 for the demo cartridge, dpkg-dev to unpack the libraries' sources.
    packages=(emscripten chromium cc65 dpkg-dev cmake make python3)
    # Node's own packages bring npm with them; Debian's nodejs has it apart.
    command -v npm >/dev/null || packages+=(nodejs npm)
    echo "${packages[*]}"
    exit 0
fi
if [ "$mode" != all ]; then
    echo "usage: bash web/build.sh [all|packages]" >&2
    exit 2
fi
# Debian's emscripten finds its JavaScript modules (acorn) only there.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

bash web/build_deps.sh build-web/deps

# Reinstalled only when the lock file changed since the last install.
if [ ! -e web/node_modules/.package-lock.json ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
    (cd web && npm ci --no-audit --no-fund)
fi

# The web preset (CMakePresets.json) finds the wasm libraries in build-web/deps/prefix.
emcmake cmake --preset web -DVOP_WERROR="${VOP_WERROR:-OFF}" >/dev/null
cmake --build --preset web -j "$(nproc 2>/dev/null || echo 2)"
