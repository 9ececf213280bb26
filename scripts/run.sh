#!/usr/bin/env bash
# Builds Halvoren and starts it against the local chat service with demo data.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup-system.sh"
bash "$root/scripts/setup-node.sh"
bash "$root/scripts/build.sh" release

if [[ -f "$root/service/package.json" ]]; then
  if ! curl -s -o /dev/null http://127.0.0.1:8080/; then
    (cd "$root/service" && npm run --silent seed)
    (cd "$root/service" && exec npm run --silent start) &
    service=$!
    trap 'kill $service 2>/dev/null' EXIT
    for _ in $(seq 50); do curl -s -o /dev/null http://127.0.0.1:8080/ && break; sleep 0.2; done
  fi
fi
"$root/build/release/src/shell/halvoren"
