# Never ends, and fills the trace or, with BAD, the list of violations.
  .set noreorder
  .text
  .globl startup
startup:
  lui $t0, 0xb802
1:
.ifdef BAD
  lw $t1, 4($t0)
.else
  sync
.endif
  b 1b
  nop
