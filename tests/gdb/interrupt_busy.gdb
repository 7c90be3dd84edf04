set pagination off
set confirm off
set breakpoint pending on
break null_probe.cpp:15 if presses == -1
continue
print presses > 0
kill
