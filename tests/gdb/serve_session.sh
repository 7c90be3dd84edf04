#!/bin/bash
# Serves a phone (`phonesim serve --gdb 0`, with the applets of SESSION.start started), drives
# gdb with SESSION.gdb in batch mode, and checks that every line of SESSION.expect (an extended
# regular expression) matches gdb's output. The gdb script reaches the page's API with
# `shell $API PATH` and finds in $WORK a folder of its own, $GDB the debugger, $GDB_PORT its port.
# Usage: serve_session.sh GDB PHONESIM APPLET_DIR SESSION
set -u
gdb=$1 phonesim=$2 applets=$3 session=$4
work=$(mktemp -d)
trap 'kill $phone 2>/dev/null; wait $phone 2>/dev/null; rm -rf "$work"' EXIT

"$phonesim" serve --port 0 --gdb 0 --applets "$applets" --start "$(cat "$session.start")" \
  --token-file "$work/token" >"$work/phone.out" 2>&1 &
phone=$!
for _ in $(seq 100); do
  url=$(sed -n 's|.*the phone is at \(http://[0-9.:]*\)/.*|\1|p' "$work/phone.out")
  port=$(sed -n 's/.*a debugger may attach at port \([0-9]*\).*/\1/p' "$work/phone.out")
  [ -n "$url" ] && [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "phonesim serve did not listen"; cat "$work/phone.out"; exit 1; }

printf '#!/bin/bash\nexec curl -s -m 3 -H "X-Phone-Token: %s" "%s$1"\n' "$(cat "$work/token")" "$url" >"$work/api"
chmod +x "$work/api"
API=$work/api WORK=$work GDB=$gdb GDB_PORT=$port timeout 60 "$gdb" -nx -batch \
  -ex "set solib-search-path $applets" -ex "target remote :$port" -x "$session.gdb" >"$work/gdb.out" 2>&1

failed=0
while IFS= read -r pattern; do
  [ -z "$pattern" ] && continue
  grep -Eq -- "$pattern" "$work/gdb.out" || { echo "gdb's output does not match: $pattern"; failed=1; }
done <"$session.expect"
if [ $failed != 0 ]; then
  echo "---- gdb"; cat "$work/gdb.out"; echo "---- phonesim serve"; cat "$work/phone.out"
fi
exit $failed
