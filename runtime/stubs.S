@ Service stubs: ARM-mode `swi N; bx lr` for each service, and `swi 0x8000|N; bx lr` for its
@ address query. Each stub has a section of its own so that the link keeps only those used.
#define STUB(label, number)                                                             \
  .section .text.svc.label, "ax", %progbits; .arm; .align 2; .global label; .hidden label; \
  .type label, %function; label: swi number; bx lr; .size label, . - label

#define SVC(num, ret, name, ...) STUB(name, num) ; STUB(svcaddr_##name, 0x8000 | num)
#define SVCV(num, ret, name, ...) STUB(name, num) ; STUB(svcaddr_##name, 0x8000 | num)
#define SVCDATA(num, name, what) STUB(svcaddr_##name, 0x8000 | num)
#include "services.def"
