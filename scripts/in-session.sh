#!/usr/bin/env bash
# Runs a command inside a private D-Bus session, with an unlocked keyring when
# scripts/with-keyring.sh is there.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ -x "$ROOT/scripts/with-keyring.sh" ]; then exec "$ROOT/scripts/with-keyring.sh" "$@"; fi
exec dbus-run-session -- "$@"
