/* Tiny test programs and the demo kernel: one .text section (code and read-only data) at the
   address given with -Ttext, nothing else. */
OUTPUT_ARCH(mips)
ENTRY(startup)
SECTIONS
{
  .text : { *(.text) *(.text.*) *(.rodata) *(.rodata.*) }
  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.gnu.attributes) *(.pdr) *(.comment) *(.note*) }
}
