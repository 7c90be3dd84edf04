set pagination off
set confirm off
continue
print tally.count
watch -l tally.count
reverse-continue
print i
reverse-continue
print i
delete
reverse-continue
continue
printf "back at the fault: %d\n", $pc == count + 6
continue
