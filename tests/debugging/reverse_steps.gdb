set pagination off
set confirm off
set breakpoint pending on
break count
continue
set var counts[0] = 40
continue
print counts[0]
reverse-continue
print counts[0]
reverse-continue
continue
print counts[0]
stepi
set $pca = $pc
set $r2a = $r2
set $r3a = $r3
stepi
stepi
printf "moved %d\n", $pc != $pca && $r2 != $r2a
reverse-stepi
reverse-stepi
printf "back %d %d %d\n", $pc == $pca, $r2 == $r2a, $r3 == $r3a
delete
reverse-finish
reverse-next
reverse-step
continue
printf "present %d %d\n", counts[0], $pc == count
continue
