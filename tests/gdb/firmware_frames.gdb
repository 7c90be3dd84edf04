set pagination off
set confirm off
set breakpoint pending on
shell timeout 10 $GDB -nx -batch -ex "set tcp auto-retry off" -ex "target remote :$GDB_PORT" 2>&1 | grep -o "Connection refused"
info mem
break onTimer
continue
backtrace
monitor press 5
print NewKey(0, 0, 0)
finish
frame
step
delete
while $pc != 0x10000000
  next
end
frame
next
