#!/usr/bin/env bash
# Builds the JPEG tile benchmark and runs it pinned to one core; prints frames a second and the
# time per frame. Usage: run.sh [build-dir] [frames]
set -euo pipefail
build=${1:-/tmp/halvoren-call-leg-bench}
frames=${2:-600}
native=$(cd "$(dirname "$0")/../.." && pwd)
cmake -S "$native" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVOREN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target call_leg_tile_bench -j4 >/dev/null
core=$(($(nproc) - 1))
if command -v taskset >/dev/null; then
  echo "pinned to core $core"
  exec taskset -c "$core" "$build/bench/call_leg/call_leg_tile_bench" "$frames"
fi
exec "$build/bench/call_leg/call_leg_tile_bench" "$frames"
