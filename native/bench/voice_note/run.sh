#!/usr/bin/env bash
# Builds and runs the voice-note benchmark: wall and CPU seconds per conversion.
# Usage: bench/voice_note/run.sh [runs]   (build directory: $BUILD_DIR, default /tmp/voice-note-bench-build)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
native="$(cd "$here/../.." && pwd)"
build="${BUILD_DIR:-/tmp/voice-note-bench-build}"
cmake -S "$native" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHALVOREN_TEST_DIRS=voice_note >/dev/null
cmake --build "$build" -j4 --target voice_note_bench >/dev/null
"$build/bench/voice_note/voice_note_bench" "${1:-5}"
