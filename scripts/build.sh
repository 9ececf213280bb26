#!/usr/bin/env bash
# Builds the program: `build.sh release` (default) or `build.sh test` (WebDriver automation on).
# Extra arguments go to CMake, e.g. -DHALVOREN_API_URL=https://chat.example.com
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
shift || true
case "$kind" in
  release) flags=(-DHALVOREN_TEST_BUILD=OFF -DHALVOREN_BUILD_TESTS=OFF) ;;
  test) flags=(-DHALVOREN_TEST_BUILD=ON -DHALVOREN_BUILD_TESTS=ON) ;;
  *) echo "usage: build.sh [release|test] [cmake options]" >&2; exit 2 ;;
esac
dir="$root/build/$kind"
# ccache keeps compiled objects in the user's cache directory; paths under the checkout are hashed
# relative to it, so another clone or work tree on this machine reuses them.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [[ ! -f "$dir/build.ninja" ]] || (($#)); then
  cmake -S "$root/native" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}" "${launcher[@]}" "$@" >/dev/null
fi
cmake --build "$dir" -j"$(nproc)"
