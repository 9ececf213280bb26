#!/usr/bin/env bash
# Builds and runs the bridge benchmark in a real window under a private display.
set -euo pipefail
build=${1:-/tmp/bridge-build}
here=$(cd "$(dirname "$0")" && pwd)
cmake --build "$build" -j4 --target bridge_bench
"$here/../../tests/with-display.sh" "$build/bench/bridge/bridge_bench" "${@:2}"
