# A loader in miniature, linked at 0x81800000: the control registers, the copy to the link
# address with its cache pass and sync, the static data, the stack, then a "main sequence" that
# prints, writes an 8-byte kernel (a halt) to 0x80060000, passes the caches over it and jumps
# there through t9 with a0-a3 untouched. BAD_READ adds a load outside the memory map; LATE_WRITE
# a store into the link range after startup; EARLY_STACK and EARLY_OUTPUT a store to the stack
# and to the kernel output area while startup runs. KERNEL_FAULT and KERNEL_UART put a system call
# or a load of a forbidden UART register before the kernel's halt.
  .set noreorder
  .set noat
  .text
  .globl startup
startup:
  mtc0 $zero, $18
  mtc0 $zero, $19
  mtc0 $zero, $13
  mfc0 $t0, $12
  lui $t1, 0x1000
  or $t0, $t0, $t1
  ori $t0, $t0, 0x1f
  xori $t0, $t0, 0x1f
  mtc0 $t0, $12
  ehb
  mfc0 $t0, $16
  ori $t0, $t0, 7
  xori $t0, $t0, 4
  mtc0 $t0, $16
  nop
  mtc0 $zero, $9
  mtc0 $zero, $11
  ehb
.ifdef EARLY_STACK
  la $t2, stack_top
  sw $zero, -4($t2)
.endif
.ifdef EARLY_OUTPUT
  lui $t2, 0x8006
  sw $zero, 4($t2)
.endif
  la $t0, here
  bal here
  nop
here:
  subu $t0, $ra, $t0
  beqz $t0, statics
  nop
  la $t1, startup
  addu $t2, $t1, $t0
  la $t3, static_data_start
copy:
  lw $at, 0($t2)
  addiu $t2, $t2, 4
  sw $at, 0($t1)
  addiu $t1, $t1, 4
  slt $at, $t1, $t3
  bnez $at, copy
  nop
  la $t1, startup
lines:
  cache 0x15, 0($t1)
  cache 0x10, 0($t1)
  addiu $t1, $t1, 32
  bne $t1, $t3, lines
  nop
  sync
statics:
  la $t1, static_data_start
  la $t3, static_data_end
zero:
  sw $zero, 0($t1)
  addiu $t1, $t1, 4
  bne $t1, $t3, zero
  nop
  la $sp, stack_top - 16
  la $t0, boot_main
  jr $t0
  nop

  .globl boot_main
boot_main:
  lui $t0, 0xb802
  li $t1, 'o'
  bal put_char
  nop
  li $t1, 'k'
  bal put_char
  nop
  sw $t1, 0($sp)           # the stack is the loader's to use
.ifdef BAD_READ
  lui $t2, 0x8001
  lw $t2, 0($t2)
.endif
.ifdef LATE_WRITE
  la $t2, startup
  sw $zero, 0($t2)
.endif
  la $t2, static_data_start
  li $t3, 8
  sw $t3, 24($t2)          # kernel_size
  lui $t3, 0x8006
  sw $t3, 28($t2)          # kernel_load_address
.ifdef KERNEL_FAULT
  li $t2, 0x0000000c       # syscall
  sw $t2, 0($t3)
.else
.ifdef KERNEL_UART
  li $t2, 0x8d0a0004       # lw $t2, 4($t0); b . ; nop
  sw $t2, 0($t3)
  li $t2, 0x1000ffff
  sw $t2, 4($t3)
  sw $zero, 8($t3)
.else
  li $t2, 0x1000ffff       # the kernel: b . ; nop
  sw $t2, 0($t3)
  sw $zero, 4($t3)
.endif
.endif
  cache 0x15, 0($t3)
  cache 0x10, 0($t3)
  move $t9, $t3
  jr $t9
  nop

put_char:
2: lw $t2, 0x14($t0)
  andi $t2, $t2, 0x20
  beqz $t2, 2b
  nop
  sw $t1, 0($t0)
3: lw $t2, 0x14($t0)
  andi $t2, $t2, 0x20
  beqz $t2, 3b
  nop
  jr $ra
  nop

# A stream header in place of the embedded stream: properties 0x5d, an 8-byte kernel.
  .balign 4
  .globl stream_start, image_end
stream_start:
  .byte 0x5d, 0, 0, 0x80, 0, 8, 0, 0, 0, 0, 0, 0, 0
image_end:
