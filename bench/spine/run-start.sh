#!/usr/bin/env bash
# Start of the signed-in program to the inbox's first row and its total PSS,
# beside a bare WebKitGTK page; see start_inbox.py.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
exec ../../scripts/with-keyring.sh xvfb-run -a -s "-screen 0 1600x1000x24" /usr/bin/python3 -u start_inbox.py "$@"
