#!/usr/bin/env bash
# Sets everything up, starts a local orvane-server with the demo accounts and
# opens the desktop client against it. Ends the server when the client ends.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
bash scripts/setup.sh
source scripts/env.sh

BUILD="${ORVANE_BUILD_DIR:-$ROOT/build}"
DATA="${ORVANE_DEMO_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/orvane-demo}"
CLIENT_ENV=()
SERVER_PID=""
cleanup() { [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null; true; }
trap cleanup EXIT

if [ -x "$BUILD/server/orvane-server" ]; then
  mkdir -p "$DATA"
  LOG="$DATA/server.log"
  "$BUILD/server/orvane-server" --data "$DATA" --listen 127.0.0.1:0 --admin 127.0.0.1:0 --demo >"$LOG" 2>&1 &
  SERVER_PID=$!
  URL=""
  for _ in $(seq 1 200); do
    URL="$(sed -n 's/^listening \(https:\/\/.*\/v1\/\)$/\1/p' "$LOG" | head -1)"
    [ -n "$URL" ] && break
    kill -0 "$SERVER_PID" 2>/dev/null || { cat "$LOG"; echo "run: orvane-server did not start"; exit 1; }
    sleep 0.1
  done
  [ -n "$URL" ] || { cat "$LOG"; echo "run: orvane-server did not start"; exit 1; }
  echo "run: orvane-server at $URL (data in $DATA; demo accounts in README.md)"
  echo "run: the side bar's weather, rates and news have no providers here and say so (server/README.md, Side-bar widgets)"
  CLIENT_ENV=(ORVANE_SERVICE_URL="$URL" ORVANE_CA_FILE="$DATA/tls/ca.pem")
else
  echo "run: orvane-server is not built; opening the client alone"
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  env "${CLIENT_ENV[@]}" "$BUILD/src/orvane" "$@"
else
  echo "run: no display; serving the client over HTTP instead (open the 'window main' address in a browser)"
  env "${CLIENT_ENV[@]}" "$BUILD/src/orvane" --shell=web --listen=127.0.0.1:0 "$@"
fi
