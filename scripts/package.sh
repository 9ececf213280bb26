#!/usr/bin/env bash
# Builds the installable packages: `package.sh [release|test] [deb|rpm|all] [cmake options]`
# (default: release all) into build/packages/release (or test). Each package comes from a build of
# its own, stamped with its installation kind, so the RPM-installed program updates through rpm
# and the Debian one through the fallback. `test` packages the test build, for the package tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
flavour=release
if [[ ${1:-} == release || ${1:-} == test ]]; then flavour=$1; shift; fi
kinds=(deb rpm)
case "${1:-}" in
  deb | rpm) kinds=("$1"); shift ;;
  all) shift ;;
esac
out="$root/build/packages/$flavour"
mkdir -p "$out"
for kind in "${kinds[@]}"; do
  # Only what the package holds: benchmarks and tools stay out of these builds.
  HALVOREN_BUILD_DIR="$root/build/package-$flavour-$kind" HALVOREN_BUILD_TARGETS="halvoren halvoren_bridge_extension" \
    bash "$root/scripts/build.sh" "$flavour" -DHALVOREN_BUILD_TESTS=OFF -DHALVOREN_INSTALL_KIND="$kind" \
    -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON "$@"
  (cd "$root/build/package-$flavour-$kind" && cpack -B "$out" >/dev/null)
done
rm -rf "$out/_CPack_Packages"
ls "$out"
