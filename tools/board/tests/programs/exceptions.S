# One fault at the end of a few instructions, chosen at assembly time.
  .set noreorder
  .text
  .globl startup
startup:
  addiu $t0, $zero, 1
  addiu $t1, $zero, 2
.ifdef SYSCALL
  syscall
.endif
.ifdef RESERVED
  .word 0xfeedf00d
.endif
.ifdef UNMAPPED
  lui $t2, 0x9e00          # physical 0x1e000000: neither RAM nor a device
  lw $t3, 0($t2)
.endif
.ifdef DELAY_SLOT
  b 1f
  syscall                  # leaves its branch pending: Unicorn does not take the exception
.endif
.ifdef UNALIGNED
  lui $t2, 0x8010
  lw $t3, 2($t2)
.endif
1:
  b 1b
  nop
