set pagination off
set confirm off
set breakpoint pending on
break NewKey
continue
kill
