set pagination off
set confirm off
info sharedlibrary
break NewKey
shell $API /api/state >$WORK/held.json; grep -o '"held":{[^}]*}' $WORK/held.json
shell timeout 10 $GDB -nx -batch -ex "target remote :$GDB_PORT" 2>&1
monitor modules
monitor press 5
monitor snapshot serve_attach.state
shell head -c 7 serve_attach.state; echo; rm -f serve_attach.state
print/x stamp[0]
delete
call stampThroughFirmware(16)
print/x stamp[1]
monitor frobnicate
monitor crash
monitor stop WatchProbe
monitor modules
shell sleep 2
detach
shell $API /api/state >$WORK/after.json
shell now() { sed -n 's/.*"now":\([0-9]*\).*/\1/p' "$1"; }; echo "held for $(( $(now $WORK/after.json) - $(now $WORK/held.json) )) ms of phone time"
