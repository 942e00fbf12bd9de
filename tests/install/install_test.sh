#!/usr/bin/env bash
# install_test.sh BUILD_DIR CONSUMER_SOURCE CXX "CXXFLAGS"
# Installs the already built engine into a temporary prefix (nothing is rebuilt) and builds
# and runs the consumer program with find_package(qz) and with pkg-config.
set -uo pipefail
build="$1" consumer="$2" cxx="$3" flags="$4"
work="$(mktemp -d /tmp/qz-install.XXXXXX)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 \
  || { cat "$work/install.log"; fail "cmake --install"; }

# What a user expects where: libraries, the one public header, pkg-config and CMake files.
libdir="$(dirname "$(find "$prefix" -name libqz.a | head -1)")"
[ -f "$libdir/libqz.a" ] || fail "libqz.a not installed"
[ -f "$libdir/libqzplatform.a" ] || fail "libqzplatform.a not installed next to libqz.a"
[ -f "$libdir/pkgconfig/qz.pc" ] || fail "qz.pc not in $libdir/pkgconfig"
[ -f "$libdir/cmake/qz/qzConfig.cmake" ] || fail "qzConfig.cmake not in $libdir/cmake/qz"
headers="$(cd "$prefix/include" && find . -type f | sort | tr '\n' ' ')"
[ "$headers" = "./QzLib.h " ] || fail "include/ must hold only QzLib.h, holds: $headers"

# Where the program runs the engine writes its log; keep it in the temporary folder.
run() {
  (cd "$work" && QZP_BACKEND=headless "$1") || fail "$1 exited with $?"
  echo "ok: $1"
}

# 1. CMake package.
cmake -S "$consumer" -B "$work/cmake-build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
  -DCMAKE_PREFIX_PATH="$prefix" >"$work/configure.log" 2>&1 \
  || { cat "$work/configure.log"; fail "find_package(qz)"; }
cmake --build "$work/cmake-build" >"$work/build.log" 2>&1 \
  || { cat "$work/build.log"; fail "build with find_package(qz)"; }
run "$work/cmake-build/hello_qz"

# 2. pkg-config, static linking as the libraries are static.
export PKG_CONFIG_PATH="$libdir/pkgconfig"
pc="$(pkg-config --cflags --libs --static qz)" || fail "pkg-config qz"
# shellcheck disable=SC2086
"$cxx" -std=c++17 $flags "$consumer/hello_qz.cpp" -o "$work/hello_qz_pc" $pc \
  || fail "build with pkg-config --static qz: $pc"
run "$work/hello_qz_pc"
echo "install test passed"
