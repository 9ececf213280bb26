#!/usr/bin/env bash
# Runs the end-to-end test files side by side (about a quarter of the cores and at least two, HALVOREN_E2E_JOBS to change),
# each under its own X server and session bus; prints each file's output once it ends, then the
# failed files and the wall time. Arguments: test files or folders (default tests/).
set -uo pipefail
cd "$(dirname "$0")"
started=$(date +%s)
files=()
for arg in "${@:-tests/}"; do
  if [[ -d "$arg" ]]; then files+=("${arg%/}"/*.test.mjs); else files+=("$arg"); fi
done
cores=$(nproc)
# Each file runs a whole window, service and display: more at once starves their frames. Most of a
# file's time is waiting on its window and service, so even two cores take two at once.
jobs=${HALVOREN_E2E_JOBS:-$(((cores + 3) / 4 > 2 ? (cores + 3) / 4 : 2))}
logs=$(mktemp -d "${TMPDIR:-/tmp}/halvoren-e2e-logs-XXXXXX")
trap 'rm -rf "$logs"' EXIT

run_file() {
  local file=$1 logs=$2 log
  log="$logs/$(echo "$file" | tr '/' '_')"
  local began=$SECONDS
  # A long file on a busy machine may need more than five minutes in all.
  lib/own-session.sh node --test --test-concurrency=1 --test-timeout=900000 "$file" >"$log" 2>&1
  local rc=$?
  # Printed under a lock, so the outputs of parallel files stay apart.
  {
    flock 9
    echo "### $file ($((SECONDS - began)) s, exit $rc)"
    cat "$log"
  } 9>>"$logs/print.lock"
  ((rc == 0)) || echo "$file" >>"$logs/failed"
}
export -f run_file

printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$jobs" bash -c 'run_file "$1" "$0"' "$logs"

elapsed=$(($(date +%s) - started))
echo "e2e wall time: $((elapsed / 60)) min $((elapsed % 60)) s (${#files[@]} files, $jobs at once)"
if [[ -s "$logs/failed" ]]; then
  echo "e2e failed files:"
  sed 's/^/  /' "$logs/failed"
  exit 1
fi
