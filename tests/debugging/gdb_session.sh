#!/bin/bash
# Runs SESSION.scn under `phonesim run --gdb 0`, drives gdb with SESSION.gdb in batch mode, and
# checks that every line of SESSION.expect (an extended regular expression) matches gdb's output.
# Optional: SESSION.status, phonesim's exit status; SESSION.interrupt, seconds after which gdb
# gets a Ctrl-C (SIGINT); SESSION.absent, patterns that neither gdb's output nor any record of
# the run's trace matches. The gdb script finds the debugger in $GDB and the stub's port in $GDB_PORT.
# Usage: gdb_session.sh GDB PHONESIM APPLET_DIR SESSION [ENGINE]
set -u
gdb=$1 phonesim=$2 applets=$3 session=$4 engine=${5:-dynarmic}
work=$(mktemp -d)
trap 'kill $phone 2>/dev/null; rm -rf "$work"' EXIT

"$phonesim" run --engine "$engine" -q "$session.scn" --gdb 0 --applets "$applets" --trace "$work/trace.jsonl" 2>"$work/phone.err" &
phone=$!
for _ in $(seq 100); do
  port=$(sed -n 's/.*waiting for the debugger on port \([0-9]*\).*/\1/p' "$work/phone.err")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "phonesim did not listen"; cat "$work/phone.err"; exit 1; }

GDB=$gdb GDB_PORT=$port timeout 60 "$gdb" -nx -batch -ex "set solib-search-path $applets" -ex "target remote :$port" \
  -x "$session.gdb" >"$work/gdb.out" 2>&1 &
debugger=$!
if [ -f "$session.interrupt" ]; then
  sleep "$(cat "$session.interrupt")"
  kill -INT $debugger
fi
wait $debugger
wait $phone
status=$?

failed=0
while IFS= read -r pattern; do
  [ -z "$pattern" ] && continue
  grep -Eq -- "$pattern" "$work/gdb.out" || { echo "gdb's output does not match: $pattern"; failed=1; }
done <"$session.expect"
if [ -f "$session.absent" ]; then
  while IFS= read -r pattern; do
    [ -z "$pattern" ] && continue
    ! grep -Eq -- "$pattern" "$work/gdb.out" "$work/trace.jsonl" || { echo "the run shows what it must not: $pattern"; failed=1; }
  done <"$session.absent"
fi
if [ -f "$session.status" ] && [ "$status" != "$(cat "$session.status")" ]; then
  echo "phonesim exited with $status, expected $(cat "$session.status")"
  failed=1
fi
if [ $failed != 0 ]; then
  echo "---- gdb"; cat "$work/gdb.out"; echo "---- phonesim"; cat "$work/phone.err"
fi
exit $failed
