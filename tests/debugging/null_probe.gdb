set pagination off
set confirm off
continue
backtrace
print key
continue
