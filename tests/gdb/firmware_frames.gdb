set pagination off
set confirm off
set breakpoint pending on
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
