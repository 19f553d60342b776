#!/bin/sh
# Runs a command inside a private D-Bus session with an unlocked
# gnome-keyring (Secret Service), a throw-away HOME and XDG folders.
#   scripts/with-keyring.sh CMD [ARGS...]
# The keyring and its folders are removed afterwards; the command's exit
# status is passed on.
set -eu
if [ "$#" -eq 0 ]; then
  echo "usage: $0 CMD [ARGS...]" >&2
  exit 2
fi
if [ "${ORVANE_IN_KEYRING:-}" != 1 ]; then
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/orvane-keyring.XXXXXX")
  # A document portal started inside the session may leave a FUSE mount in
  # the runtime folder; unmount it before removing the folders.
  cleanup() {
    fusermount -u "$tmp/runtime/doc" 2>/dev/null || umount -l "$tmp/runtime/doc" 2>/dev/null || true
    rm -rf "$tmp" 2>/dev/null || true
  }
  trap cleanup EXIT INT TERM
  mkdir -p "$tmp/home" "$tmp/config" "$tmp/data" "$tmp/cache" "$tmp/runtime"
  chmod 700 "$tmp/runtime"
  status=0
  HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" XDG_CACHE_HOME="$tmp/cache" \
    XDG_RUNTIME_DIR="$tmp/runtime" NO_AT_BRIDGE=1 ORVANE_IN_KEYRING=1 \
    dbus-run-session -- "$0" "$@" || status=$?
  exit "$status"
fi
# Inside the private session: start and unlock the keyring, then run.
printf %s orvane-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null
exec "$@"
