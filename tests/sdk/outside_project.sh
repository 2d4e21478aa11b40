#!/usr/bin/env bash
# Installs the library's files into a fresh prefix and builds a small outside program against
# them twice: through the CMake package and through pkg-config. Each build runs headless.
# Arguments: the kit's build folder, this folder, extra compiler flags (the sanitizers' or none).
set -euo pipefail
build=$1 here=$2 flags=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" --component vantor >/dev/null
cmake --install "$build" --prefix "$prefix" --component vantor_dev >/dev/null

lib=$(find "$prefix" -name 'libvantor.so.1.0.0' -type f)
[ -n "$lib" ] || { echo "libvantor.so.1.0.0 not installed"; exit 1; }
libdir=$(dirname "$lib")
[ "$(readlink "$libdir/libvantor.so.1")" = libvantor.so.1.0.0 ] || { echo "no libvantor.so.1 link"; exit 1; }
[ "$(readlink "$libdir/libvantor.so")" = libvantor.so.1 ] || { echo "no libvantor.so link"; exit 1; }
grep -q 'SONAME.*\[libvantor.so.1\]' <<<"$(readelf -d "$lib")" || { echo "SONAME is not libvantor.so.1"; exit 1; }
for h in vantor.hpp vantor.h com.h vantor_call.h vantor_keys.h vantor_window.hpp; do
  [ -f "$prefix/include/vantor/$h" ] || { echo "include/vantor/$h missing"; exit 1; }
done

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

echo "== find_package(Vantor)"
cmake -S "$here/outside" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
  "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_EXE_LINKER_FLAGS=$flags" "${launcher[@]}" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
mkdir -p "$work/app1"
"$work/cmake-build/outside" "$work/app1"

echo "== pkg-config vantor"
export PKG_CONFIG_PATH=$libdir/pkgconfig
pkg-config --exists vantor
[ "$(pkg-config --modversion vantor)" = 1.0.0 ]
# shellcheck disable=SC2046,SC2086
c++ -std=c++20 $flags -o "$work/outside-pc" "$here/outside/main.cpp" $(pkg-config --cflags --libs vantor) \
  -Wl,-rpath,"$libdir"
mkdir -p "$work/app2"
"$work/outside-pc" "$work/app2"
