#!/usr/bin/env bash
# Runs a command beside the local chat service with demo data: starts the service unless one already
# answers on $PORT (default 8080), and ends the whole service, every process of it, with the command.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
port=${PORT:-8080}
answers() { curl -s -o /dev/null "http://127.0.0.1:$port/"; }

group=
media_group=
stop_service() {
  [[ -z $media_group ]] || kill -TERM -- "-$media_group" 2>/dev/null || true
  [[ -n $group ]] || return 0
  # npm and tsx start the serving node process as their child: end the whole process group.
  kill -TERM -- "-$group" 2>/dev/null || return 0
  for _ in $(seq 50); do kill -0 -- "-$group" 2>/dev/null || return 0; sleep 0.1; done
  kill -KILL -- "-$group" 2>/dev/null || true
}
command=
trap stop_service EXIT
# Set before anything starts, so a signal while the service comes up still ends it.
trap '[[ -z $command ]] || kill -TERM $command 2>/dev/null; exit 130' INT
trap '[[ -z $command ]] || kill -TERM $command 2>/dev/null; exit 143' TERM HUP

# Calls need a media server: the demo runs the test build's own, which admits the tokens the service
# signs, unless MEDIA_URL names another.
media_server=${HALVOREN_MEDIA_SERVER:-$root/build/test/tests/media_server/halvoren_test_media_server_cli}
if [[ -z ${MEDIA_URL:-} && -x $media_server ]] && ! answers; then
  media_out=$(mktemp)
  # It ends when its input closes; `sleep` holds that open for as long as its group lives.
  setsid bash -c 'sleep infinity | exec "$1" "*" >"$2"' _ "$media_server" "$media_out" &
  media_group=$!
  for _ in $(seq 100); do grep -q '"url"' "$media_out" && break; sleep 0.1; done
  MEDIA_URL=$(sed -n 's/.*"url":"\([^"]*\)".*/\1/p' "$media_out" | head -n 1)
  rm -f "$media_out"
  [[ -n $MEDIA_URL ]] && export MEDIA_URL || echo "the test media server did not start: calls will not connect" >&2
fi

if [[ -f "$root/service/package.json" ]] && ! answers; then
  (cd "$root/service" && PORT=$port npm run --silent seed)
  # setsid gives the service a process group of its own, led by the process started here.
  setsid bash -c 'cd "$1" && PORT=$2 exec npm run --silent start' _ "$root/service" "$port" &
  group=$!
  for _ in $(seq 100); do answers && break; sleep 0.2; done
fi
# In the background, so a signal to this script is handled at once: it ends the command, then the
# service. (A background command ignores Ctrl-C, so it is passed on as TERM.)
"$@" &
command=$!
wait $command
