/* Wraps a raw image (ld -b binary) into an executable that loads it at 0x80060000 and enters
   at its first byte, the way the loader's ELF form is delivered. */
OUTPUT_ARCH(mips)

SECTIONS
{
  .text 0x80060000 : { *(.data) }
  /DISCARD/ : { *(*) }
}
