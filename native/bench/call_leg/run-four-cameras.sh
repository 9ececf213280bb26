#!/usr/bin/env bash
# Builds and runs the four-camera leg benchmark: a joined call leg receiving four remote 720p
# cameras from a media server in a child process and forwarding their tiles; prints tiles a
# second per camera and the leg's CPU. Usage: run-four-cameras.sh [build-dir] [seconds] [camera fps]
set -euo pipefail
build=${1:-/tmp/halvoren-call-leg-bench-full}
seconds=${2:-20}
fps=${3:-30}
native=$(cd "$(dirname "$0")/../.." && pwd)
cmake -S "$native" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVOREN_BUILD_TESTS=ON \
  "-DHALVOREN_TEST_DIRS=media_server;call_leg" >/dev/null
cmake --build "$build" --target call_leg_four_camera_bench -j4 >/dev/null
exec "$build/bench/call_leg/call_leg_four_camera_bench" "$seconds" "$fps"
