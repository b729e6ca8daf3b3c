# A workload shaped like a range decoder's inner loop (a probability load, a multiply, a compare
# and branch, the probability's store, an output byte), for measuring the board's speed. Run at
# its link address, it loops ITERATIONS times, then enters the kernel at 0x80060000.
  .set noreorder
  .set noat
  .text
  .globl startup
startup:
  la $sp, stack_top - 16
  li $t0, 10000000         # iterations
  la $t1, stack_top        # the workspace
  lui $t2, 0x8006          # the kernel output area
  li $t3, 0xfedcba98       # the range
loop:
  andi $t4, $t0, 0x3fc
  addu $t5, $t1, $t4
  lw $t6, 0($t5)
  srl $t7, $t3, 11
  mul $t8, $t7, $t6
  sltu $at, $t8, $t3
  beqz $at, 1f
  subu $t3, $t3, $t8
  addiu $t6, $t6, 31
1:
  sw $t6, 0($t5)
  andi $t4, $t0, 0xffff
  addu $t9, $t2, $t4
  sb $t6, 0($t9)
  addiu $t0, $t0, -1
  bnez $t0, loop
  nop
  lui $t9, 0x8006
  jr $t9
  nop

# A stream header: properties 0x5d, a 64 KiB kernel.
  .balign 4
  .globl stream_start, image_end
stream_start:
  .byte 0x5d, 0, 0, 0x80, 0, 0, 0, 1, 0, 0, 0, 0, 0
image_end:
