#!/bin/bash
# Serves a phone (`phonesim serve --gdb 0`, with the applets of SESSION.start started), drives
# gdb with SESSION.gdb in batch mode, and checks that every line of SESSION.expect (an extended
# regular expression) matches gdb's output. The gdb script reaches the page's API with
# `shell $API PATH` and finds in $WORK a folder of its own, $GDB the debugger, $GDB_PORT its port.
# Usage: serve_session.sh GDB PHONESIM APPLET_DIR SESSION
set -u
gdb=$1 phonesim=$2 applets=$3 session=$4
work=$(mktemp -d)
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; rm -rf "$work"' EXIT

source "$(dirname "$0")/serve_start.sh"
startServe --applets "$applets" --start "$(cat "$session.start")"

printf '#!/bin/bash\nexec curl -s -m 3 -H "X-Phone-Token: %s" "%s$1"\n' "$token" "$url" >"$work/api"
chmod +x "$work/api"
API=$work/api WORK=$work GDB=$gdb GDB_PORT=$port timeout 60 "$gdb" -nx -batch \
  -ex "set solib-search-path $applets" -ex "target remote :$port" -x "$session.gdb" >"$work/gdb.out" 2>&1

failed=0
while IFS= read -r pattern; do
  [ -z "$pattern" ] && continue
  grep -Eq -- "$pattern" "$work/gdb.out" || { echo "gdb's output does not match: $pattern"; failed=1; }
done <"$session.expect"
if [ $failed != 0 ]; then
  echo "---- gdb"; cat "$work/gdb.out"; echo "---- phonesim serve"; cat "$work/serve.out"
fi
exit $failed
