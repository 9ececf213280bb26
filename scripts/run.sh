#!/usr/bin/env bash
# Builds Halvoren and starts it against the local chat service with demo data; the service ends
# with the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup-system.sh"
bash "$root/scripts/setup-node.sh"
bash "$root/scripts/build.sh" release
# The test media server that the demo's calls connect to (with-service.sh starts it).
HALVOREN_BUILD_TARGETS=halvoren_test_media_server_cli bash "$root/scripts/build.sh" test ||
  echo "the test media server could not be built: calls will not connect" >&2
exec bash "$root/scripts/with-service.sh" "$root/build/release/src/shell/halvoren"
