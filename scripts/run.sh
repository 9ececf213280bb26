#!/usr/bin/env bash
# Builds Halvoren and starts it against the local chat service with demo data; the service ends
# with the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup-system.sh"
bash "$root/scripts/setup-node.sh"
bash "$root/scripts/build.sh" release
exec bash "$root/scripts/with-service.sh" "$root/build/release/src/shell/halvoren"
