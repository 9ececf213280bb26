#!/usr/bin/env bash
# Runs the end-to-end tests under a private X server and session bus.
set -euo pipefail
cd "$(dirname "$0")"
# No accessibility bus is running in a bare session; starting one costs seconds.
export NO_AT_BRIDGE=1 GTK_A11Y=none
exec xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- node --test --test-concurrency=1 --test-timeout=300000 "${@:-tests/}"
