/* Module image layout: one loadable segment from ELF_BEGIN, the four tables last, word-aligned and
   packed one after the other as the loader reads them. */
ENTRY(main)
PHDRS {
  image PT_LOAD FLAGS(7);
  dynamic PT_DYNAMIC;
}
SECTIONS {
  . = 0;
  HIDDEN(ELF_BEGIN = .);
  .text : { *(.text .text.*) *(.glue_7 .glue_7t .vfp11_veneer .v4_bx) *(.plt .iplt) } :image
  .rodata : { *(.rodata .rodata.*) }
  .hash : { *(.hash) }
  .gnu.hash : { *(.gnu.hash) }
  .dynsym : { *(.dynsym) }
  .dynstr : { *(.dynstr) }
  .gnu.version : { *(.gnu.version .gnu.version_d .gnu.version_r) }
  .rel.dyn : { *(.rel.*) }
  .data.rel.ro : { *(.data.rel.ro .data.rel.ro.*) }
  .dynamic : { *(.dynamic) } :image :dynamic
  .got : { *(.got.plt) *(.got) *(.igot.plt) } :image
  /* Zero-initialised data is file-backed, so the tables after it stay in the one segment. */
  .data : { *(.data .data.*) *(.dynbss) *(.bss .bss.*) *(COMMON) }
  .init_array : { *(.init_array .init_array.*) }
  ASSERT(SIZEOF(.init_array) == 0, "applets may not have static constructors")
  . = ALIGN(4);
  .dyn_const : { HIDDEN(DYN_CONST = .); KEEP(*(.dyn_const)) }
  .dyn_const_desc : { HIDDEN(DYN_CONST_DESC = .); LONG((DYN_CONST_DESC - DYN_CONST) / 4) }
  .dyn_page : { HIDDEN(DYN_PAGE = .); KEEP(*(.dyn_page)) }
  .dyn_page_desc : { HIDDEN(DYN_PAGE_DESC = .); LONG((DYN_PAGE_DESC - DYN_PAGE) / 8) }
  HIDDEN(IMAGE_END = .);
  ASSERT(DYN_CONST % 4 == 0 && (DYN_CONST_DESC - DYN_CONST) % 4 == 0,
         "DYN_CONST must be word-aligned and hold whole slots")
  ASSERT(DYN_PAGE == DYN_CONST_DESC + 4, "DYN_PAGE must follow DYN_CONST_DESC at once")
  ASSERT((DYN_PAGE_DESC - DYN_PAGE) % 8 == 0, "DYN_PAGE must hold whole event pairs")
  ASSERT(IMAGE_END == DYN_PAGE_DESC + 4, "the tables must end the image")

  /* What the file keeps beside the image: attributes and, until it is split out, the DWARF. */
  .ARM.attributes 0 : { KEEP(*(.ARM.attributes)) }
  .debug_info 0 : { *(.debug_info .gnu.linkonce.wi.*) }
  .debug_abbrev 0 : { *(.debug_abbrev) }
  .debug_line 0 : { *(.debug_line .debug_line.* .debug_line_end) }
  .debug_str 0 : { *(.debug_str) }
  .debug_line_str 0 : { *(.debug_line_str) }
  .debug_aranges 0 : { *(.debug_aranges) }
  .debug_ranges 0 : { *(.debug_ranges) }
  .debug_rnglists 0 : { *(.debug_rnglists) }
  .debug_loc 0 : { *(.debug_loc) }
  .debug_loclists 0 : { *(.debug_loclists) }
  .debug_frame 0 : { *(.debug_frame) }
  /DISCARD/ : { *(.ARM.exidx*) *(.ARM.extab*) *(.comment) *(.note*) *(.fini_array*) }
}
