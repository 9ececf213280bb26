#!/usr/bin/env bash
# Runs a command under its own Xvfb display and a private session bus.
set -euo pipefail
export NO_AT_BRIDGE=1
exec xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- "$@"
