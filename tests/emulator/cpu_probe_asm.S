@ Guest code whose instructions the tests count or that must fault as it is written.
  .syntax unified

@ countDown(n): 2n + 1 instructions for n >= 1.
  .section .text.countDown, "ax", %progbits
  .thumb
  .align 1
  .global countDown
  .hidden countDown
  .type countDown, %function
  .thumb_func
countDown:
  subs r0, #1
  bne countDown
  bx lr
  .size countDown, . - countDown

  .section .text.thumbUndefined, "ax", %progbits
  .thumb
  .align 1
  .global thumbUndefined
  .hidden thumbUndefined
  .type thumbUndefined, %function
  .thumb_func
thumbUndefined:
  movs r0, #1
  udf #0x12
  bx lr
  .size thumbUndefined, . - thumbUndefined

  .section .text.armUndefined, "ax", %progbits
  .arm
  .align 2
  .global armUndefined
  .hidden armUndefined
  .type armUndefined, %function
armUndefined:
  mov r0, #1
  .inst 0xe7f000f0
  bx lr
  .size armUndefined, . - armUndefined

@ stackAtEntry(...): the stack pointer it was called with.
  .section .text.stackAtEntry, "ax", %progbits
  .thumb
  .align 1
  .global stackAtEntry
  .hidden stackAtEntry
  .type stackAtEntry, %function
  .thumb_func
stackAtEntry:
  mov r0, sp
  bx lr
  .size stackAtEntry, . - stackAtEntry

@ loadAtFour(address): the load, at offset 4, is the block's third instruction.
  .section .text.loadAtFour, "ax", %progbits
  .thumb
  .align 1
  .global loadAtFour
  .hidden loadAtFour
  .type loadAtFour, %function
  .thumb_func
loadAtFour:
  movs r1, #0
  movs r2, #0
  ldr r0, [r0]
  bx lr
  .size loadAtFour, . - loadAtFour

  .section .text.breakpoint, "ax", %progbits
  .thumb
  .align 1
  .global breakpoint
  .hidden breakpoint
  .type breakpoint, %function
  .thumb_func
breakpoint:
  bkpt #1
  bx lr
  .size breakpoint, . - breakpoint

@ armConditionalLoop(n), n >= 1: n - 1, in 3n + 3 instructions. The loop's first instruction is
@ conditional, so a block starts at a conditional ARM instruction.
  .section .text.armConditionalLoop, "ax", %progbits
  .arm
  .align 2
  .global armConditionalLoop
  .hidden armConditionalLoop
  .type armConditionalLoop, %function
armConditionalLoop:
  movs r1, #0
1:
  addne r1, r1, #1
  subs r0, r0, #1
  bne 1b
  mov r0, r1
  bx lr
  .size armConditionalLoop, . - armConditionalLoop

@ armAnswer(): 1, until rewritten.
  .section .text.armAnswer, "ax", %progbits
  .arm
  .align 2
  .global armAnswer
  .hidden armAnswer
  .type armAnswer, %function
armAnswer:
  mov r0, #1
  bx lr
  .size armAnswer, . - armAnswer

@ armLiteralSum(address): the word at address plus armLiteralWord, which the JIT may fold into
@ its translation as a constant.
  .section .text.armLiteralSum, "ax", %progbits
  .arm
  .align 2
  .global armLiteralSum
  .hidden armLiteralSum
  .type armLiteralSum, %function
armLiteralSum:
  ldr r1, armLiteralWord
  ldr r0, [r0]
  add r0, r0, r1
  bx lr
  .global armLiteralWord
  .hidden armLiteralWord
armLiteralWord:
  .word 0x11111111
  .size armLiteralSum, . - armLiteralSum

@ storeWords(address, word, stmAddress): stores word at address, then at stmAddress by STM.
  .section .text.storeWords, "ax", %progbits
  .thumb
  .align 1
  .global storeWords
  .hidden storeWords
  .type storeWords, %function
  .thumb_func
storeWords:
  str r1, [r0]
  stmia r2!, {r1}
  bx lr
  .size storeWords, . - storeWords

@ armCoprocessor(): 5 after a cache operation of the system control coprocessor.
  .section .text.armCoprocessor, "ax", %progbits
  .arm
  .align 2
  .global armCoprocessor
  .hidden armCoprocessor
  .type armCoprocessor, %function
armCoprocessor:
  mov r0, #5
  mcr p15, 0, r0, c7, c5, 0
  bx lr
  .size armCoprocessor, . - armCoprocessor

@ thumbLikeCoprocessor(): 5; its first word, read as ARM code, is a coprocessor instruction.
  .section .text.thumbLikeCoprocessor, "ax", %progbits
  .thumb
  .align 2
  .global thumbLikeCoprocessor
  .hidden thumbLikeCoprocessor
  .type thumbLikeCoprocessor, %function
  .thumb_func
thumbLikeCoprocessor:
  movs r0, #5
  cmp r6, #5
  bx lr
  .size thumbLikeCoprocessor, . - thumbLikeCoprocessor
