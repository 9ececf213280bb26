#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, address and undefined-behaviour sanitizers) and runs each
# from its seed corpus in native/fuzz/corpus, which stays untouched.
#   run.sh           bounded: RUNS generated inputs per target (default 20000), for the test command
#   run.sh SECONDS   each target for SECONDS, printing inputs per second
# Any crash stops with the failing input saved under build/fuzz/crashes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build="$root/build/fuzz"
compiler=$(command -v clang++-19 || command -v clang++)
launcher=()
if command -v ccache >/dev/null; then
  # As in build.sh: objects are found again from another clone or work tree.
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$compiler" "${launcher[@]}" >/dev/null
fi
cmake --build "$build" >/dev/null
mkdir -p "$build/crashes"
seconds=${1:-}
for target in call_parser argument_decoder scope_check page_path; do
  corpus=$(mktemp -d)
  cp "$here/corpus/$target"/* "$corpus"/
  limits=(-runs="${RUNS:-20000}")
  [[ -n "$seconds" ]] && limits=(-max_total_time="$seconds")
  log="$build/$target.log"
  if ! "$build/${target}_fuzz" "${limits[@]}" -max_len=16384 -print_final_stats=1 \
      -artifact_prefix="$build/crashes/$target-" "$corpus" >"$log" 2>&1; then
    rm -rf "$corpus"
    echo "$target: FAILED"; grep -E "ERROR|SUMMARY|Test unit written" "$log" | head -5
    exit 1
  fi
  rm -rf "$corpus"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  echo "$target: $runs inputs ran clean ($rate inputs per second)"
done
