# Halts at its first instruction (with WAIT: on a wait): the registers at the end are those
# the previous stage set.
  .set noreorder
  .text
  .globl startup
startup:
.ifdef WAIT
  wait
.endif
  b startup
  nop
