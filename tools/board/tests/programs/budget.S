# Loops for ever without a branch to itself, back through its own entry.
  .set noreorder
  .text
  .globl startup
startup:
  addiu $t0, $t0, 1
  j startup
  nop
