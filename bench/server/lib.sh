# Shared by the orvane-server benchmark scripts (sourced): finds the built programs and starts a
# server on a fresh data folder, stopped and removed again on exit.
#   find_programs BUILD_DIR   sets $server and $bench (ORVANE_SERVER_BIN / ORVANE_SERVER_BENCH override)
#   start_server PREFIX       sets $dir, $pid, $port, $admin and $ca

find_programs() {
  local build=${1:-}
  if [[ -z $build ]]; then
    for b in "$root/build-server" "$root/build"; do [[ -x $b/server/orvane-server ]] && { build=$b; break; }; done
  fi
  server=${ORVANE_SERVER_BIN:-$build/server/orvane-server}
  bench=${ORVANE_SERVER_BENCH:-$build/bench/server/orvane-server-bench}
  hostile=$build/bench/server/orvane-hostile-mail-bench
  for p in "$server" "$bench"; do
    [[ -x $p ]] || { echo "not built: $p (build the orvane-server and orvane-server-bench targets first)" >&2; exit 2; }
  done
}

stop_server() {
  if [[ -n ${pid:-} ]]; then kill -TERM "$pid" 2> /dev/null || true; wait "$pid" 2> /dev/null || true; fi
  rm -rf "$dir"
}

start_server() {
  dir=$(mktemp -d "/tmp/$1.XXXXXX")
  pid=
  trap stop_server EXIT
  "$server" --data "$dir/data" --listen 127.0.0.1:0 --admin 127.0.0.1:0 > "$dir/out.log" 2> "$dir/err.log" &
  pid=$!
  for _ in $(seq 300); do
    grep -q '^admin ' "$dir/out.log" 2> /dev/null && break
    sleep 0.1
  done
  port=$(sed -n 's#^listening https://127.0.0.1:\([0-9]*\)/v1/$#\1#p' "$dir/out.log")
  admin=$(sed -n 's#^admin http://127.0.0.1:\([0-9]*\)/$#\1#p' "$dir/out.log")
  [[ -n $port && -n $admin ]] || { echo "the server did not start:" >&2; cat "$dir/err.log" >&2; exit 1; }
  ca=$dir/data/tls/ca.pem
}
