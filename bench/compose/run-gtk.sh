#!/usr/bin/env bash
# A compose panel into a compose window in the real GTK window; see window_gtk.py.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
exec ../../scripts/with-keyring.sh xvfb-run -a -s "-screen 0 1600x1000x24" /usr/bin/python3 -u window_gtk.py "$@"
