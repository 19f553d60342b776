#!/bin/sh
# Builds the libFuzzer targets of the host and of orvane-server with clang
# (address and undefined behaviour sanitizers) and runs each for SECONDS
# (default 60).
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#   targets: path_rules sse_parser trust_list bridge_request launch_words update_manifest (host),
#            json_body vcard invite widget_docs (server)
#            mime_ingest html_sanitize (server)
# Corpora are kept in build-fuzz/corpus/TARGET, seeded from the target's
# seeds in the tree when it has them; the run count of each target is
# printed. FUZZ_ARGS adds libFuzzer flags (-fork=N, -runs=0 to replay the
# corpus); FUZZ_SANITIZE=undefined leaves AddressSanitizer out: several
# times the executions, for long runs whose corpus is then replayed under
# the default build.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ "$#" -gt 0 ] && shift
targets=${*:-"path_rules sse_parser trust_list bridge_request launch_words update_manifest json_body vcard invite widget_docs mime_ingest html_sanitize"}
out=build-fuzz
mkdir -p "$out"
CXX=${CXX:-clang++}
flags="-std=c++20 -g -O1 -fsanitize=fuzzer,${FUZZ_SANITIZE:-address,undefined} -fno-sanitize-recover=undefined -Isrc -Icommon"
mail=server/src/mail

deps() {
  case "$1" in
    path_rules) echo "src/lib/path_rules.cpp" ;;
    sse_parser) echo "src/lib/sse_parser.cpp src/lib/charset.cpp" ;;
    trust_list) echo "src/lib/trust_list.cpp src/lib/charset.cpp" ;;
    bridge_request | update_manifest) echo "$(ls src/lib/*.cpp | grep -Ev '_(test|fuzz)\.cpp$') \
      -lsodium -lbrotlienc -lbrotlidec" ;;
    launch_words) echo "src/lib/launch_requests.cpp src/lib/base64.cpp src/lib/charset.cpp -lsodium" ;;
    json_body) echo "server/src/util/json_limits.cpp" ;;
    vcard) echo "server/src/contacts/vcard.cpp server/src/util/text.cpp $(pkg-config --cflags --libs glib-2.0 libsodium)" ;;
    invite) echo "server/src/calendar/invite.cpp server/src/util/text.cpp $(pkg-config --cflags --libs libical libsodium)" ;;
    mime_ingest) echo "$mail/mime.cpp $mail/mime_bounds.cpp $mail/category.cpp $mail/sanitize.cpp $mail/html_bounds.cpp
      server/src/util/text.cpp $(pkg-config --cflags --libs gmime-3.0 gumbo libsodium)" ;;
    widget_docs) echo "server/src/widgets/formats.cpp server/src/util/xml.cpp server/src/util/json_limits.cpp server/src/util/text.cpp
      $(pkg-config --cflags --libs gmime-3.0 libxml-2.0 libsodium)" ;;
    html_sanitize) echo "$mail/sanitize.cpp $mail/html_bounds.cpp server/src/util/text.cpp $(pkg-config --cflags --libs gumbo libsodium)" ;;
    *) echo "unknown target $1" >&2; exit 2 ;;
  esac
}

# Where a target's own file lives, the include folder of its side, and its seeds.
main_of() {
  case "$1" in
    json_body | vcard | invite | widget_docs | mime_ingest | html_sanitize) echo "server/fuzz/${1}_fuzz.cpp -Iserver/src" ;;
    launch_words) echo "src/lib/launch_words_fuzz.cpp" ;;
    *) echo "src/lib/${1}_fuzz.cpp" ;;
  esac
}
seeds_of() {
  case "$1" in
    json_body | vcard | invite | widget_docs | html_sanitize) echo "server/fuzz/seeds/$1" ;;
  esac
}
# More seeds: Debian's copy of Python's MIME test corpus (libpython3.11-testsuite)
# and the server's mail fixtures.
seed_files_of() {
  case "$1" in
    mime_ingest)
      py=$(/usr/bin/python3 -c 'import os, test.test_email as t; print(os.path.dirname(t.__file__))' 2>/dev/null || true)
      echo ${py:+$py/data/msg_*.txt} server/tests/fixtures/*.eml ;;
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
  for f in $(seed_files_of "$t"); do if [ -e "$f" ]; then cp -n "$f" "$out/corpus/$t/"; fi; done
  log="$out/$t.log"
  status=0
  # shellcheck disable=SC2086
  (cd "$out" && "./${t}_fuzz" -max_total_time="$seconds" -print_final_stats=1 -max_len=8192 \
    -rss_limit_mb=2048 ${FUZZ_ARGS:-} "corpus/$t") >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  echo "$t: ${runs:-?} runs in ${seconds}s, exit $status"
  if [ "$status" -ne 0 ]; then
    tail -40 "$log"
    exit "$status"
  fi
done
