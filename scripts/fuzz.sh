#!/bin/sh
# Builds the libFuzzer targets of the host and of orvane-server with clang
# (address and undefined behaviour sanitizers) and runs each for SECONDS
# (default 60).
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#   targets: path_rules sse_parser trust_list bridge_request (host), json_body vcard invite (server)
# Corpora are kept in build-fuzz/corpus/TARGET, seeded from the target's
# seeds folder in the tree when it has one; the run count of each target is
# printed.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ "$#" -gt 0 ] && shift
targets=${*:-"path_rules sse_parser trust_list bridge_request json_body vcard invite"}
out=build-fuzz
mkdir -p "$out"
CXX=${CXX:-clang++}
flags="-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -Isrc"

deps() {
  case "$1" in
    path_rules) echo "src/lib/path_rules.cpp" ;;
    sse_parser) echo "src/lib/sse_parser.cpp src/lib/charset.cpp" ;;
    trust_list) echo "src/lib/trust_list.cpp src/lib/charset.cpp" ;;
    bridge_request) echo "src/lib/host.cpp src/lib/commands.cpp src/lib/bounded_json.cpp src/lib/pending_commands.cpp
      src/lib/shell_operations.cpp src/lib/links.cpp src/lib/config.cpp src/lib/csp.cpp src/lib/worker_pool.cpp
      src/lib/assets.cpp src/lib/charset.cpp -lsodium -lbrotlienc -lbrotlidec" ;;
    json_body) echo "server/src/util/json_limits.cpp" ;;
    vcard) echo "server/src/contacts/vcard.cpp server/src/util/text.cpp $(pkg-config --cflags --libs glib-2.0 libsodium)" ;;
    invite) echo "server/src/calendar/invite.cpp server/src/util/text.cpp $(pkg-config --cflags --libs libical libsodium)" ;;
    *) echo "unknown target $1" >&2; exit 2 ;;
  esac
}

# Where a target's own file lives, the include folder of its side, and its seeds.
main_of() {
  case "$1" in
    json_body | vcard | invite) echo "server/fuzz/${1}_fuzz.cpp -Iserver/src" ;;
    *) echo "src/lib/${1}_fuzz.cpp" ;;
  esac
}
seeds_of() {
  case "$1" in
    json_body | vcard | invite) echo "server/fuzz/seeds/$1" ;;
  esac
}

for t in $targets; do
  # shellcheck disable=SC2046
  $CXX $flags $(main_of "$t") $(deps "$t") -lcurl -o "$out/${t}_fuzz"
done

for t in $targets; do
  mkdir -p "$out/corpus/$t"
  seeds=$(seeds_of "$t")
  [ -n "$seeds" ] && cp -n "$seeds"/* "$out/corpus/$t/"
  log="$out/$t.log"
  status=0
  (cd "$out" && "./${t}_fuzz" -max_total_time="$seconds" -print_final_stats=1 -max_len=8192 \
    -rss_limit_mb=2048 "corpus/$t") >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  echo "$t: ${runs:-?} runs in ${seconds}s, exit $status"
  if [ "$status" -ne 0 ]; then
    tail -40 "$log"
    exit "$status"
  fi
done
