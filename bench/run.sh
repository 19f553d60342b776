#!/usr/bin/env bash
# Every benchmark of the performance table, each beside its baseline in the
# same run, then one table of their figures and ratios (from the ROW lines
# each script prints).
#
#   bench/run.sh [--quick]
#
# Needs a built tree (scripts/setup.sh; ORVANE_BUILD_DIR, default build/),
# Xvfb, a D-Bus session bus and gnome-keyring (the GTK benchmarks run inside
# scripts/with-keyring.sh and xvfb-run). The server data of the mail
# benchmarks is filled once and kept in BENCH_DATA (default
# /tmp/orvane-bench-data-10000). --quick runs fewer rounds. Logs stay in the
# folder printed at the end. A benchmark that fails or prints no rows is shown
# as such in the table; the others still run.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export ORVANE_BUILD_DIR="${ORVANE_BUILD_DIR:-$ROOT/build}"
DATA="${BENCH_DATA:-/tmp/orvane-bench-data-10000}"
RUNS=7 LOADS=7 SCROLLS=3
if [ "${1:-}" = "--quick" ]; then RUNS=3 LOADS=3 SCROLLS=1; fi
LOGS="$(mktemp -d "${TMPDIR:-/tmp}/orvane-bench-run.XXXXXX")"
source "$ROOT/scripts/env.sh"

run() {
  local name="$1"
  shift
  echo "== $name: $*"
  # Keep the benchmark's own lines, without the session bus's chatter.
  "$@" 2>&1 | grep --line-buffered -v -e '^dbus-daemon' -e 'SpiRegistry' | tee "$LOGS/$name.log"
  echo "exit ${PIPESTATUS[0]}" >>"$LOGS/$name.log"
}

run start "$ROOT/bench/spine/run-start.sh" --data "$DATA" --runs "$RUNS"
run list "$ROOT/bench/mail/run-list.sh" --data "$DATA" --loads "$LOADS" --scrolls "$SCROLLS"
ROUNDS=5
[ "$RUNS" -gt 3 ] || ROUNDS=3
run api "$ROOT/scripts/in-session.sh" node "$ROOT/bench/host/api_overhead.mjs" "$ROUNDS"
run asset "$ROOT/scripts/in-session.sh" node "$ROOT/bench/host/first_asset.mjs"
run hostmem "$ROOT/scripts/in-session.sh" xvfb-run -a -s "-screen 0 1600x1000x24" node "$ROOT/bench/host/gtk_host_memory.mjs" 3

echo
python3 "$ROOT/bench/lib/table.py" "start=$LOGS/start.log" "list=$LOGS/list.log" "api=$LOGS/api.log" \
  "asset=$LOGS/asset.log" "hostmem=$LOGS/hostmem.log"
echo "(logs: $LOGS)"
