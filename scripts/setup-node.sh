#!/usr/bin/env bash
# Installs the Node packages of each Node project from its lockfile; skips a project whose lockfile is unchanged.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
for project in web service; do
  dir="$root/$project"
  [[ -f "$dir/package-lock.json" ]] || continue
  stamp="$dir/node_modules/.halvoren-lock"
  want=$(sha256sum "$dir/package-lock.json" | cut -d' ' -f1)
  if [[ ! -f "$stamp" || "$(cat "$stamp")" != "$want" ]]; then
    echo "npm ci in $project"
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    echo "$want" >"$stamp"
  fi
done
