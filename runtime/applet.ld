/* Module image layout: one loadable segment from ELF_BEGIN, the four tables last. */
ENTRY(main)
PHDRS {
  image PT_LOAD FLAGS(7);
  dynamic PT_DYNAMIC;
}
SECTIONS {
  . = 0;
  ELF_BEGIN = .;
  .text : { *(.text .text.*) *(.glue_7 .glue_7t .vfp11_veneer .v4_bx) } :image
  .rodata : { *(.rodata .rodata.*) }
  .hash : { *(.hash) }
  .gnu.hash : { *(.gnu.hash) }
  .dynsym : { *(.dynsym) }
  .dynstr : { *(.dynstr) }
  .rel.dyn : { *(.rel.*) }
  .data.rel.ro : { *(.data.rel.ro .data.rel.ro.*) }
  .dynamic : { *(.dynamic) } :image :dynamic
  .got : { *(.got.plt) *(.got) } :image
  /* Zero-initialised data is file-backed, so the tables after it stay in the one segment. */
  .data : { *(.data .data.*) *(.bss .bss.*) *(COMMON) }
  .init_array : { *(.init_array .init_array.*) }
  ASSERT(SIZEOF(.init_array) == 0, "applets may not have static constructors")
  .dyn_const : { DYN_CONST = .; KEEP(*(.dyn_const)) }
  .dyn_const_desc : { DYN_CONST_DESC = .; LONG((DYN_CONST_DESC - DYN_CONST) / 4) }
  .dyn_page : { DYN_PAGE = .; KEEP(*(.dyn_page)) }
  .dyn_page_desc : { DYN_PAGE_DESC = .; LONG((DYN_PAGE_DESC - DYN_PAGE) / 8) }
  /DISCARD/ : { *(.ARM.exidx*) *(.ARM.extab*) *(.comment) *(.note*) *(.fini_array*) }
}
