/*
 * The loader's memory map; its code and the image build take every address from the symbols here.
 * Everything from the link address up to image_end is the image; the static data block, the stack
 * and the probability workspace lie beyond it and carry no bytes.
 *
 *   0x80060000 .. + kernel_size          kernel output area (the decoder writes the kernel here)
 *   0x81800000 .. code_end               code, startup first (the image's entry)
 *   code_end   .. stream_start           literals, each on a 4-byte boundary
 *   stream_start .. image_end            the embedded LZMA-alone stream
 *   image_end  .. static_data_start      fewer than 32 bytes that nothing reads
 *   static_data_start .. static_data_end eight 32-bit words, zeroed by startup
 *   static_data_end .. stack_top         8 KiB stack, growing down from stack_top - 16
 *   stack_top  ..                        probability workspace, sized by the stream's lc and lp
 */
OUTPUT_FORMAT("elf32-tradbigmips")
OUTPUT_ARCH(mips)
ENTRY(startup)
EXTERN(startup)

link_address = 0x81800000;
kernel_output_area = 0x80060000;
kernel_output_end = link_address;

SECTIONS
{
  . = link_address;

  /* The assembler aligns every object's code to 16 bytes; instructions need 4. */
  .text : SUBALIGN(4) {
    KEEP(*(.text.entry))
    *(.text .text.*)
  }
  code_end = .;

  .rodata : {
    *(.rodata .rodata.*)
  }

  . = ALIGN(4);
  stream_start = .;
  .stream : {
    KEEP(*(.stream))
  }
  image_end = .;

  static_data_start = ALIGN(32);
  static_data_end = static_data_start + 32;
  stack_top = static_data_end + 8192;

  stream_remaining    = static_data_start + 0;
  stream_cursor       = static_data_start + 4;
  decoder_properties  = static_data_start + 8;
  kernel_size         = static_data_start + 24;
  kernel_load_address = static_data_start + 28;

  probability_workspace = stack_top;

  /* Sections the memory map has no room for: each must stay empty. */
  .data (NOLOAD) : { *(.data .data.* .sdata .sdata.* .lit4 .lit8 .got .got.*) }
  .bss (NOLOAD) : { *(.bss .bss.* .sbss .sbss.* COMMON) }
  .ctors (NOLOAD) : { *(.ctors .dtors .init_array* .fini_array* .preinit_array*) }

  /DISCARD/ : {
    *(.comment) *(.note .note.*) *(.pdr) *(.MIPS.abiflags) *(.reginfo) *(.gnu.attributes)
    *(.mdebug.*) *(.eh_frame) *(.gcc_except_table)
  }
}

ASSERT(SIZEOF(.data) == 0, "the loader has no room for writable data (.data, .sdata, .got)")
ASSERT(SIZEOF(.bss) == 0, "the loader has no room for zero-initialised data (.bss, .sbss)")
ASSERT(SIZEOF(.ctors) == 0, "the loader runs no static constructors")
ASSERT(startup == link_address, "startup must be the image's first instruction")
ASSERT(kernel_output_area < kernel_output_end && kernel_output_end <= link_address,
       "the kernel output area must lie below the loader")
