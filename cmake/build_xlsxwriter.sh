#!/usr/bin/env bash
# Builds libxlsxwriter as a static library from Debian's own source package
# and installs it in PREFIX (include/, lib/): for this machine, or with
# --mingw for the Windows exe, with the MinGW-w64 toolchain against Debian's
# libz-mingw-w64-dev.
#
#   cmake/build_xlsxwriter.sh [--mingw] PREFIX
#
# Built with the library's own MD5 and zip code, it needs zlib alone: Debian's
# shared libxlsxwriter brings libcrypto and libminizip, whose loading took
# longer than a short run of korlix-table itself.
#
# Needs apt-get source (dpkg-dev), a C compiler and cmake (with --mingw:
# g++-mingw-w64-x86-64 and libz-mingw-w64-dev). When apt knows no source
# packages, a deb-src entry for the same Debian registry is added. Does
# nothing when PREFIX already holds the library.
set -euo pipefail
toolchain_options=()
target="this machine"
if [ "${1:-}" = --mingw ]; then
    toolchain_options=(-DCMAKE_TOOLCHAIN_FILE="$(realpath "$(dirname "$0")/mingw-w64-x86_64.cmake")")
    target="MinGW-w64"
    shift
fi
[ $# -eq 1 ] || { echo "usage: $0 [--mingw] PREFIX" >&2; exit 2; }
prefix=$(realpath -m "$1")
[ -f "$prefix/lib/libxlsxwriter.a" ] && exit 0

if ! apt-get source --print-uris libxlsxwriter > /dev/null 2>&1; then
    sources=/etc/apt/sources.list.d/korlix-deb-src.sources
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > "$sources"
    elif [ -f /etc/apt/sources.list ]; then
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > /etc/apt/sources.list.d/korlix-deb-src.list
    fi
    apt-get update -q > /dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
apt-get source -q --download-only libxlsxwriter > /dev/null 2> apt.log || { cat apt.log; exit 1; }
dpkg-source -x --no-check ./*.dsc source > /dev/null
# Numbers written the same way whatever the locale; the library's own
# temporary files in the folder the program names; position-independent
# code, as the programs' own libraries are.
cmake -S source -B build "${toolchain_options[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DUSE_DTOA_LIBRARY=ON -DCMAKE_INSTALL_PREFIX="$prefix" > configure.log 2>&1 ||
    { cat configure.log; exit 1; }
cmake --build build -j 2 > build.log 2>&1 || { cat build.log; exit 1; }
cmake --install build > install.log 2>&1 || { cat install.log; exit 1; }
echo "libxlsxwriter for $target in $prefix"
