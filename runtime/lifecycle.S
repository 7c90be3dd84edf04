@ Tail transfers that keep no frame, so that the module image can be freed by the call they end in.
  .syntax unified
  .arm

@ kill_data(block, release): release(block), returning straight to our caller.
  .section .text.kill_data, "ax", %progbits
  .align 2
  .global kill_data
  .hidden kill_data
  .type kill_data, %function
kill_data:
  bx r1
  .size kill_data, . - kill_data

@ seqkill(a, b, c, fn): fn(a, b, c), returning straight to our caller.
  .section .text.seqkill, "ax", %progbits
  .align 2
  .global seqkill
  .hidden seqkill
  .type seqkill, %function
seqkill:
  bx r3
  .size seqkill, . - seqkill

@ elf_exit(): MemFree(ELF_BEGIN) by way of kill_data; the address of MemFree comes from the
@ firmware's address query, made inline so that lr still holds our caller's return address.
  .section .text.elf_exit, "ax", %progbits
  .align 2
  .global elf_exit
  .hidden elf_exit
  .type elf_exit, %function
elf_exit:
  swi 0x8104
  mov r1, r0
  ldr r0, 1f
2:
  add r0, pc, r0
  b kill_data
1:
  .word ELF_BEGIN - (2b + 8)
  .size elf_exit, . - elf_exit
