#!/usr/bin/env bash
# The message list's first render and scrolling in the GTK window beside a bare
# WebKitGTK page of the same rows; see list_gtk.py.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
exec ../../scripts/with-keyring.sh xvfb-run -a -s "-screen 0 1600x1000x24" /usr/bin/python3 -u list_gtk.py "$@"
