#!/usr/bin/env bash
# Runs a command under its own Xvfb display and a private session bus.
set -euo pipefail
# No accessibility bus is running in a bare session; starting one costs seconds.
export NO_AT_BRIDGE=1 GTK_A11Y=none
exec xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- "$@"
