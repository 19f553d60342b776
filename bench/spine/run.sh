#!/usr/bin/env bash
# Start-up, memory and bridge latency of the host; needs a built tree (scripts/setup.sh).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" /usr/bin/python3 -u startup_memory.py
node bridge_web.mjs
