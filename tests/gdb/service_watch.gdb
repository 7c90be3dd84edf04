set pagination off
set confirm off
set breakpoint pending on
break stampOwn
continue
watch stamp[1]
continue
backtrace
delete
break MemSet
continue
continue
backtrace
delete
continue
