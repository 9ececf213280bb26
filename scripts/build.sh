#!/usr/bin/env bash
# Builds the program: `build.sh release` (default) or `build.sh test` (WebDriver automation on).
# Extra arguments go to CMake, e.g. -DHALVOREN_API_URL=https://chat.example.com
# HALVOREN_BUILD_DIR builds elsewhere than build/KIND (the packages have builds of their own);
# HALVOREN_BUILD_TARGETS builds only these targets.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
shift || true
case "$kind" in
  release) flags=(-DHALVOREN_TEST_BUILD=OFF -DHALVOREN_BUILD_TESTS=OFF) ;;
  test) flags=(-DHALVOREN_TEST_BUILD=ON -DHALVOREN_BUILD_TESTS=ON) ;;
  *) echo "usage: build.sh [release|test] [cmake options]" >&2; exit 2 ;;
esac
dir=${HALVOREN_BUILD_DIR:-"$root/build/$kind"}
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
read -ra targets <<<"${HALVOREN_BUILD_TARGETS:-}"
cmake --build "$dir" -j"$(nproc)" ${targets[@]+--target "${targets[@]}"}
