# Halts at its first instruction: the registers at the end are those the previous stage set.
  .set noreorder
  .text
  .globl startup
startup:
  b startup
  nop
