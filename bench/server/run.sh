#!/usr/bin/env bash
# Runs the orvane-server benchmarks against an already built server and prints the figures.
# It builds nothing. usage: bench/server/run.sh [BUILD_DIR]
#   BUILD_DIR defaults to build-server (then build) under the repository root.
#   ORVANE_SERVER_BIN / ORVANE_SERVER_BENCH override the two programs' paths.
#   BENCH_SECONDS (default 10) is the length of each wrk run; ORVANE_SERVER_ARGON the cost.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/bench/server/lib.sh"
find_programs "${1:-}"
contacts=$(dirname "$hostile")/orvane-contacts-bench
secs=${BENCH_SECONDS:-10}
command -v wrk > /dev/null || { echo "wrk is not installed" >&2; exit 2; }
start_server orvane-bench
api=https://127.0.0.1:$port/v1

echo "== orvane-server benchmarks ($(nproc) CPUs, Argon2id profile ${ORVANE_SERVER_ARGON:-interactive})"
curl -sf -X POST "http://127.0.0.1:$admin/accounts" \
  -d '{"email":"bench@orvane.test","password":"Bench-Parola-2026","displayName":"Bench"}' > /dev/null

# Sign-in: whole requests over TLS, one after another.
times=()
for _ in $(seq 20); do
  times+=("$(curl -s --cacert "$ca" -o "$dir/signin.json" -w '%{time_total}' -X POST "https://localhost:$port/v1/accounts" \
    -H 'Content-Type: application/json' -d '{"email":"bench@orvane.test","password":"Bench-Parola-2026"}')")
done
printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "sign-in POST /v1/accounts (20 sequential): median %.1f ms, max %.1f ms\n", a[int((NR+1)/2)]*1000, a[NR]*1000}'
token=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["token"])' "$dir/signin.json")

report() {  # name, wrk output
  local rps lat
  rps=$(awk '/^Requests\/sec/ {print $2}' <<< "$2")
  lat=$(awk '/^ +50%/ {p50=$2} /^ +99%/ {p99=$2} END {print "p50 " p50 ", p99 " p99}' <<< "$2")
  echo "$1: $rps requests/s, latency $lat"
}
out=$(wrk -t4 -c50 -d"${secs}s" --latency "$api/health")
report "GET /v1/health (wrk, 50 connections, ${secs}s)" "$out"
out=$(wrk -t4 -c50 -d"${secs}s" --latency -H "Authorization: Bearer $token" "$api/accounts")
report "GET /v1/accounts (wrk, 50 connections, ${secs}s)" "$out"

"$bench" deliver --admin "$admin" --to bench@orvane.test -n 2000
"$bench" store -n 2000
"$bench" streams --port "$port" --admin "$admin" --ca "$ca" --email bench@orvane.test \
  --password Bench-Parola-2026 -n 200 --pid "$pid"
"$bench" argon

# A 100 000-message inbox (FILL_COUNT overrides), written by the fill command in one transaction.
fill=${FILL_COUNT:-100000}
"$server" fill --data "$dir/data" --to bench@orvane.test --count "$fill" |
  python3 -c 'import json,sys; d=json.load(sys.stdin); print("fill: %d messages in %.1f s (%.0f per second)" % (d["count"], d["seconds"], d["count"]/max(d["seconds"],1e-9)))'
"$bench" mail --port "$port" --ca "$ca" --email bench@orvane.test --password Bench-Parola-2026 -n "${MAIL_N:-300}"
# One message detail read of hostile HTML mail (100 000 nested levels and others): time and peak memory.
[[ -x $hostile ]] && "$hostile" -n 100000
# The address book at 10 000 contacts: imports with peak memory, pages, searches and exports.
[[ -x $contacts ]] && "$contacts" -n 100

# Delivery through rules with patterns that stall backtracking engines (RE2 matches in linear time).
rules=$build/bench/server/orvane-rule-delivery-bench
[[ -x $rules ]] && "$rules"
