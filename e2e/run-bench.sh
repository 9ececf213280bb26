#!/usr/bin/env bash
# Benchmarks of the real program, each under a private X server and session bus: start-up and
# memory, then the local message cache through the native SQL bridge (bench/cache.mjs).
set -euo pipefail
cd "$(dirname "$0")"
lib/own-session.sh /usr/bin/python3 bench/startup.py
# The cache is reached through the test build's hooks; it is built with the same optimisation.
HALVOREN_BINARY="${HALVOREN_TEST_BINARY:-$PWD/../build/test/src/shell/halvoren}" node bench/cache.mjs
