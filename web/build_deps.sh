#!/usr/bin/env bash
# The C libraries of the web build, compiled for wasm once into a cache:
#   bash web/build_deps.sh CACHE
# zlib and libpng (what the machine library links), FreeType, SDL2 and
# SDL2_ttf (what the program page links too), static, with headers and CMake
# packages under CACHE/prefix (cmake -DCMAKE_FIND_ROOT_PATH=CACHE/prefix
# finds them all). Each library is built when its stamp is missing, and
# kept.
#
# The sources are Debian's own source packages, fetched by apt with a source
# list made from this machine's Debian archives (deb-src of the same
# archives, suites and keyring: apt_sources.sh), so the archive's signature
# is checked as for any package; emscripten's ports would download from the
# network at build time.
# HarfBuzz is not built: SDL2_ttf lays text out without it (see the README).
set -euo pipefail

cache=$(mkdir -p "${1:?usage: build_deps.sh CACHE}" && cd "$1" && pwd)
prefix=$cache/prefix
here=$(cd "$(dirname "$0")" && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
# Debian's emscripten finds its JavaScript modules (acorn) only there.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

libs=(zlib libpng1.6 freetype libsdl2 libsdl2-ttf)

# ---- the sources, through apt with a private configuration

apt_dir=$cache/apt
apt_opts=(-o Dir::Etc::sourcelist=/dev/null -o Dir::Etc::sourceparts="$apt_dir/sources"
    -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache")

make_source_list() {
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    rm -rf "$apt_dir/sources"
    (. /etc/os-release && bash "$here/apt_sources.sh" /etc/apt "$VERSION_CODENAME" "$apt_dir/sources")
}

fetch() {
    local pkg=$1 dir=$cache/src/$1
    [ -e "$dir/.unpacked" ] && return 0
    if [ ! -e "$apt_dir/updated" ]; then
        make_source_list
        echo "build_deps.sh: apt-get update of the source list"
        apt-get "${apt_opts[@]}" update -q
        touch "$apt_dir/updated"
    fi
    rm -rf "$dir"
    mkdir -p "$dir"
    echo "build_deps.sh: apt-get source $pkg"
    # The newest version first; when an archive lacks its source (a mirror
    # that keeps no source of the security updates), the release's own.
    if ! (cd "$dir" && apt-get "${apt_opts[@]}" source -q "$pkg"); then
        rm -rf "${dir:?}"/*
        (. /etc/os-release && cd "$dir" && apt-get "${apt_opts[@]}" source -q "$pkg/$VERSION_CODENAME")
    fi
    touch "$dir/.unpacked"
}

# The unpacked tree of a source package (the one folder beside its files).
tree_of() {
    find "$cache/src/$1" -mindepth 1 -maxdepth 1 -type d | head -1
}

# emcmake with the cache's prefix searched first and installed into.
configure_build_install() {
    local src=$1 build=$2
    shift 2
    rm -rf "$build"  # a build of another source tree or other options
    emcmake cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >"$build.log" 2>&1 ||
        { tail -40 "$build.log"; exit 1; }
    cmake --build "$build" -j "$jobs" >>"$build.log" 2>&1 || { tail -40 "$build.log"; exit 1; }
    cmake --install "$build" >>"$build.log" 2>&1 || { tail -40 "$build.log"; exit 1; }
}

build_zlib() {
    # Debian's tree drops the Windows resource its CMake file names, so the
    # library's fifteen files are compiled as its own Makefile does.
    local src build=$cache/build/zlib f
    src=$(tree_of zlib)
    rm -rf "$build"
    mkdir -p "$build" "$prefix/lib" "$prefix/include"
    for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees \
        uncompr zutil; do
        emcc -O3 -DHAVE_UNISTD_H -DHAVE_STDARG_H -c "$src/$f.c" -o "$build/$f.o"
    done
    emar rcs "$prefix/lib/libz.a" "$build"/*.o
    cp "$src/zlib.h" "$src/zconf.h" "$prefix/include/"
    # The player's own (libz_player.a): what compress and uncompress need,
    # compiled for size, its CRC tables made at run time rather than carried
    # in the page's download.
    mkdir -p "$build/player"
    for f in adler32 compress crc32 deflate inffast inflate inftrees trees uncompr zutil; do
        emcc -Os -DDYNAMIC_CRC_TABLE -DHAVE_UNISTD_H -DHAVE_STDARG_H -c "$src/$f.c" -o "$build/player/$f.o"
    done
    emar rcs "$prefix/lib/libz_player.a" "$build"/player/*.o
}

build_libpng() {
    configure_build_install "$(tree_of libpng1.6)" "$cache/build/libpng" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF \
        -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
}

build_freetype() {
    # Plain TrueType fonts only: none of the optional decoders. Its gzip
    # module takes the zlib above; left without one, it compiles a copy of
    # its own, whose symbols clash with that zlib's in the program's link.
    configure_build_install "$(tree_of freetype)" "$cache/build/freetype" \
        -DFT_REQUIRE_ZLIB=ON -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" \
        -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

build_sdl2() {
    # Without its OpenGL renderers: the layer draws with the software one on
    # the web too, and the program's module is smaller without them.
    configure_build_install "$(tree_of libsdl2)" "$cache/build/sdl2" \
        -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF
}

build_sdl2_ttf() {
    configure_build_install "$(tree_of libsdl2-ttf)" "$cache/build/sdl2_ttf" \
        -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_INSTALL=ON \
        -DSDL2_DIR="$prefix/lib/cmake/SDL2" \
        -DFREETYPE_LIBRARY="$prefix/lib/libfreetype.a" -DFREETYPE_INCLUDE_DIRS="$prefix/include/freetype2"
}

# Each library's recipe, and its text with the configure step it shares: a
# stamp holds the text it was built by, so a changed recipe builds the
# library again.
recipe_of() {
    case "$1" in
    zlib) echo build_zlib ;;
    libpng1.6) echo build_libpng ;;
    freetype) echo build_freetype ;;
    libsdl2) echo build_sdl2 ;;
    libsdl2-ttf) echo build_sdl2_ttf ;;
    esac
}
recipe_text() { declare -f configure_build_install "$(recipe_of "$1")" | sha256sum | cut -d' ' -f1; }

missing=()
for lib in "${libs[@]}"; do
    [ "$(cat "$cache/stamp/$lib" 2>/dev/null)" = "$(recipe_text "$lib")" ] || missing+=("$lib")
done
[ ${#missing[@]} -eq 0 ] && exit 0

mkdir -p "$cache/stamp" "$cache/build" "$prefix"
for lib in "${missing[@]}"; do
    fetch "$lib"
done
for lib in "${missing[@]}"; do
    start=$(date +%s)
    echo "build_deps.sh: building $lib for wasm"
    "$(recipe_of "$lib")"
    recipe_text "$lib" >"$cache/stamp/$lib"
    echo "build_deps.sh: $lib done in $(($(date +%s) - start)) s"
done
