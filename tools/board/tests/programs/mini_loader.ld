/* The mini loader keeps the real loader's layout rules: static data at the image's end rounded
   up to 32 bytes, 32 bytes of it, then 8 KiB of stack. */
INCLUDE program.ld
static_data_start = ALIGN(image_end, 32);
static_data_end = static_data_start + 32;
stack_top = static_data_end + 8192;
