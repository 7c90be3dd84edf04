set pagination off
set confirm off
set breakpoint pending on
break NewKey
continue
info registers r0
stepi
next
print level
delete
watch level
continue
continue
