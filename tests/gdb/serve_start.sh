# Sourced by the gdb sessions against a served phone. startServe ARGS... runs
# `$phonesim serve --port 0 --gdb 0 ARGS...` in the background, its output in $work/serve.out,
# and waits until it listens: then server is its pid, url the page's http://HOST:PORT, token the
# page's token and port the debugger's. A serve that does not listen ends the script.
startServe() {
  "$phonesim" serve --port 0 --gdb 0 "$@" >"$work/serve.out" 2>&1 &
  server=$!
  for _ in $(seq 100); do
    read -r url token < <(sed -n 's|.*the phone is at \(http://[^/]*\)/?token=\([0-9a-f]*\).*|\1 \2|p' "$work/serve.out")
    port=$(sed -n 's/.*a debugger may attach at port \([0-9]*\).*/\1/p' "$work/serve.out")
    [ -n "$url" ] && [ -n "$port" ] && return
    sleep 0.1
  done
  echo "phonesim serve did not listen"
  cat "$work/serve.out"
  exit 1
}
