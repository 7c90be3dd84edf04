#!/bin/bash
# Going back in a served phone: gdb attaches to `phonesim serve --gdb 0`, the page's requests
# press the keys that make PointerProbe break its pointer and fault, and reverse-continue with a
# watchpoint finds the write. Usage: reverse_serve.sh GDB PHONESIM APPLET_DIR
set -u
gdb=$1 phonesim=$2 applets=$3
work=$(mktemp -d)
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; rm -rf "$work"' EXIT

source "$(dirname "$0")/../gdb/serve_start.sh"
startServe --folder22 "$work/f22" --applets "$applets" --start PointerProbe

cat >"$work/session.gdb" <<'END'
set pagination off
set confirm off
continue
watch -l tally.count
reverse-continue
print i
reverse-continue
print i
delete
continue
printf "back at the fault: %d\n", $pc == count + 6
END
timeout 60 "$gdb" -nx -batch -ex "set solib-search-path $applets" -ex "target remote :$port" \
  -ex "shell touch $work/attached" -x "$work/session.gdb" >"$work/gdb.out" 2>&1 &
debugger=$!
for _ in $(seq 100); do [ -f "$work/attached" ] && break; sleep 0.1; done
for key in 1 2 0 3; do
  curl -s -X POST -H "X-Phone-Token: $token" -H "Content-Type: application/json" \
    -d "{\"line\": \"press $key\"}" "$url/api/command" >/dev/null &
  sleep 0.3
done
wait $debugger

failed=0
for pattern in "Program received signal SIGSEGV" "Old value = \(int \*\) 0x6b6b6b6b" \
  "rename \(key=<optimized out>\)" "= 11$" "= 10$" "No more reverse-execution history." "back at the fault: 1"; do
  grep -Eq -- "$pattern" "$work/gdb.out" || { echo "gdb's output does not match: $pattern"; failed=1; }
done
if [ $failed != 0 ]; then
  echo "---- gdb"; cat "$work/gdb.out"; echo "---- phonesim"; cat "$work/serve.out"
fi
exit $failed
