#!/usr/bin/env bash
# Runs a command under an X server and a session bus of its own, so test files running side by
# side never share a display, a bus name or a single-instance program.
set -euo pipefail
dir=$(mktemp -d "${TMPDIR:-/tmp}/halvoren-x-XXXXXX")
# -displayfd makes the server pick a free display itself; picking one here would race.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; rm -rf "$dir"' EXIT
for _ in $(seq 200); do
  [[ -s "$dir/display" ]] && break
  kill -0 $server 2>/dev/null || { cat "$dir/log" >&2; exit 1; }
  sleep 0.05
done
[[ -s "$dir/display" ]] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(tr -d '\n' <"$dir/display")"
# No accessibility bus is running in a bare session; starting one costs seconds.
export NO_AT_BRIDGE=1 GTK_A11Y=none
dbus-run-session -- "$@"
