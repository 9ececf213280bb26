#!/usr/bin/env bash
# Writes src/assets/images/icon-256.webp, the sign-in screen's application icon, from the same
# drawing as the program's window icon (native/config/icons/make_icons.py). Needs cwebp.
set -euo pipefail
web=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$tmp" && python3 - "$web/../native/config/icons/make_icons.py" <<'PY'
import runpy, sys
drawing = runpy.run_path(sys.argv[1])
open("icon-256.png", "wb").write(drawing["png"](drawing["render"](256, 3, drawing["window_icon"]), 256))
PY
)
cwebp -quiet -lossless -z 9 "$tmp/icon-256.png" -o "$web/src/assets/images/icon-256.webp"
