#!/usr/bin/env bash
# Runs every test: native unit and window tests, web unit tests, the local chat service's
# contract tests, and the end-to-end tests of the real program in its real window.
# Prints each step's time at the end, so a slow step shows where the run's time goes.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

failed=()
times=()
timed() {
  local name=$1; shift
  local began=$SECONDS
  "$@"
  local rc=$?
  times+=("$(printf '%-10s %4d s' "$name" $((SECONDS - began)))")
  return $rc
}
step() {
  local name=$1; shift
  echo "=== $name"
  if timed "$name" "$@"; then echo "=== $name: ok"; else echo "=== $name: FAILED"; failed+=("$name"); fi
}
print_times() {
  echo "step times:"
  printf '  %s\n' "${times[@]}"
}

set -e
timed setup bash -c "bash '$root/scripts/setup-system.sh' && bash '$root/scripts/setup-node.sh'"
timed build bash "$root/scripts/build.sh" test
# The Debian and RPM packages of the test build, for the package tests among the end-to-end tests.
# They embed the web client the test build has just built with the same settings.
timed packages bash "$root/scripts/package.sh" test -DHALVOREN_WEB_DIST="$root/build/test/web-dist"
set +e

export HALVOREN_BINARY="$root/build/test/src/shell/halvoren"
export HALVOREN_TEST_PACKAGES="$root/build/packages/test"
step native bash -c "cd '$root/build/test' && ctest --output-on-failure -j4"
step fuzz bash "$root/native/fuzz/run.sh"
step web bash -c "cd '$root/web' && npx vitest run"
if [[ -f "$root/service/package.json" ]]; then
  step service bash -c "cd '$root/service' && npm test --silent"
fi
step e2e "$root/e2e/run.sh"

print_times
if ((${#failed[@]})); then
  echo "failed: ${failed[*]}"
  exit 1
fi
echo "all test suites passed"
