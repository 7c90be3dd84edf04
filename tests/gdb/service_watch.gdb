set pagination off
set confirm off
set breakpoint pending on
break NewKey
continue
watch stamp[1]
continue
backtrace
delete
continue
