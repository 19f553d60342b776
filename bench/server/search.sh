#!/usr/bin/env bash
# Search figures on a 100 000-message account (80 000 in the inbox, 20 000 in the archive):
# p50/p99 of GET /search per kind of query over TLS, then the plan of each query.
# It builds nothing. usage: bench/server/search.sh [BUILD_DIR]
#   SEARCH_N (default 200) requests per query; FILL_INBOX / FILL_ARCHIVE the message counts.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/bench/server/lib.sh"
find_programs "${1:-}"
start_server orvane-search-bench
email=bench@orvane.test
pw=Bench-Parola-2026
curl -sf -X POST "http://127.0.0.1:$admin/accounts" -d "{\"email\":\"$email\",\"password\":\"$pw\",\"displayName\":\"Bench\"}" > /dev/null

echo "== search on a 100 000-message account ($(nproc) CPUs)"
for fillset in "inbox ${FILL_INBOX:-80000}" "archive ${FILL_ARCHIVE:-20000}"; do
  set -- $fillset
  "$server" fill --data "$dir/data" --to "$email" --count "$2" --folder "$1" |
    python3 -c 'import json,sys; d=json.load(sys.stdin); print("fill %s: %d messages in %.1f s" % (d["folder"], d["count"], d["seconds"]))'
done
"$bench" search --port "$port" --ca "$ca" --email "$email" --password "$pw" -n "${SEARCH_N:-200}"
"$bench" search-plan --data "$dir/data" --email "$email"
