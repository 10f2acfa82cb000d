#!/usr/bin/env bash
# VopNES on a Debian machine (each build is a preset of CMakePresets.json):
#   bash build.sh run    install what is missing, build the program (no tests,
#                        no benchmarks), start it
#   bash build.sh test   install what is missing, build, run every test (also
#                        built once with link-time optimisation for its One
#                        Definition Rule check, run once under AddressSanitizer
#                        and UndefinedBehaviorSanitizer,
#                        vopframes built alone, a plain configure that needs
#                        no GoogleTest, then a short run of the fuzz targets,
#                        then the web pages' tests in headless Chromium)
#   bash build.sh web    install what is missing, build the web pages, serve them
#                        on 127.0.0.1 (build-web/site/)
set -euo pipefail
cd "$(dirname "$0")"

# The program and the frame tool.
packages=(cmake make g++ pkg-config libpng-dev zlib1g-dev libgif-dev nlohmann-json3-dev liblua5.4-dev
          libsdl2-dev libsdl2-ttf-dev libx11-dev libfontconfig-dev fonts-dejavu-core cc65)
# What only the tests and the benchmarks need.
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev)
# The real-window test: an X server, input, screenshots and the close request.
test_packages+=(xvfb xauth xdotool imagemagick x11-apps python3)
# The fuzz targets: clang and its libFuzzer and sanitizer runtimes.
test_packages+=(clang libclang-rt-dev)
# The --coverage tests: lcov -a merges runs, genhtml renders the page.
test_packages+=(lcov)
# The installed files' checks: the desktop entry's validator, man and groff
# for the manual pages.
test_packages+=(desktop-file-utils man-db groff-base)

install_missing() {
    local missing=() p
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -q
    $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

jobs=$(nproc 2>/dev/null || echo 2)

# configure_and_build PRESET [CMAKE-OPTION...]: the builds are CMakePresets.json's.
configure_and_build() {
    local preset=$1
    shift
    cmake --preset "$preset" "$@"
    cmake --build --preset "$preset" -j "$jobs"
}

case "${1:-}" in
run)
    install_missing
    # A player needs neither the tests nor the benchmarks (nor GoogleTest).
    configure_and_build default
    # The program works in the current directory. It starts in games/ of
    # this folder, which holds the demo cartridge and any *.nes you put there
    # (and the program's vop.ini and Log.txt).
    mkdir -p games
    cp build/cartridges/vopdemo.nes games/
    cd games
    exec ../build/vopnes
    ;;
test)
    packages+=("${test_packages[@]}")
    install_missing
    # .ci/run asks for warnings as errors; a contributor's build only warns.
    werror=${VOP_WERROR:-OFF}
    # Everything, also in a build/ that "run" configured without the tests.
    configure_and_build dev -DVOP_WERROR=$werror
    ctest --preset dev -j "$jobs"
    # Everything once more with link-time optimisation, for its check of the
    # One Definition Rule: two different types of one name in one program
    # are undefined behaviour that no compile of a single file can see.
    configure_and_build odr -DVOP_WERROR=$werror
    # The example game's own CI, so that the example stays right.
    rm -rf build/example
    VOPFRAMES=build/vopframes sh examples/catch/ci.sh build/example
    # vopframes alone, as a game author's CI builds it (README, "Testing your
    # game"): a configure that looks for SDL2, SDL2_ttf, GoogleTest or Google
    # Benchmark fails here, and one that looks for cc65 is caught below.
    rm -rf build-tool/prefix
    configure_and_build tool -DVOP_WERROR=$werror
    if grep -E '^(CA65|LD65)[:=]' build-tool/CMakeCache.txt; then
        echo "build.sh: the tool alone looked for cc65" >&2
        exit 1
    fi
    cmake --install build-tool --prefix build-tool/prefix >/dev/null
    build-tool/prefix/bin/vopframes --help >/dev/null
    build-tool/prefix/bin/vopframes build/cartridges/status_pass.nes --until-status --no-png
    # A plain configure, as a packager's (no preset, no option), with GoogleTest
    # and Google Benchmark made unfindable: it fails if it looks for either.
    rm -rf build-plain
    cmake -S . -B build-plain --no-warn-unused-cli -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null
    configure_and_build sanitize -DVOP_WERROR=$werror
    # The preset sets ASAN_OPTIONS and UBSAN_OPTIONS.
    ctest --preset sanitize -j "$jobs"
    # A short fuzz run of each target (tests/fuzz/run.sh tells how to run longer).
    bash tests/fuzz/run.sh 20
    # The pages in a real browser, against vopframes of the build above (the
    # wasm libraries are built once into build-web/deps and kept).
    read -ra packages <<<"$(bash web/build.sh packages)"
    install_missing
    bash web/build.sh all
    VOPFRAMES=build/vopframes VOPNES=build/vopnes VOP_CARTRIDGES=build/cartridges node --test web/tests/
    ;;
web)
    read -ra packages <<<"$(bash web/build.sh packages)"
    install_missing
    bash web/build.sh all
    # VOP_WEB_PORT picks another port than 8080.
    exec node web/serve.mjs build-web/site "${VOP_WEB_PORT:-8080}"
    ;;
*)
    echo "usage: bash build.sh run|test|web" >&2
    exit 2
    ;;
esac
