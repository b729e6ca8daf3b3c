# The demo kernel: a raw big-endian MIPS program linked at 0x80060000 and entered at its first
# byte. It greets over the UART (polling THRE before and after each character, a carriage return
# after each line feed), prints the state it was entered with, then halts on a branch to itself.
# It uses no stack and no memory but its own code and strings.
  .set noreorder
  .set noat
  .text
  .globl startup
startup:
  move $s0, $a0              # the entry state, before anything changes it
  move $s1, $a1
  move $s2, $a2
  move $s3, $a3
  move $s4, $sp
  move $s5, $t9
  move $s6, $ra
  mfc0 $s7, $12

  la $a0, greeting
  bal put_string
  nop
  la $a0, text_a0
  bal put_string
  nop
  bal put_hex
  move $a0, $s0
  la $a0, text_a1
  bal put_string
  nop
  bal put_hex
  move $a0, $s1
  la $a0, text_a2
  bal put_string
  nop
  bal put_hex
  move $a0, $s2
  la $a0, text_a3
  bal put_string
  nop
  bal put_hex
  move $a0, $s3
  la $a0, text_sp
  bal put_string
  nop
  bal put_hex
  move $a0, $s4
  la $a0, text_t9
  bal put_string
  nop
  bal put_hex
  move $a0, $s5
  la $a0, text_ra
  bal put_string
  nop
  bal put_hex
  move $a0, $s6
  la $a0, text_status
  bal put_string
  nop
  bal put_hex
  move $a0, $s7
  la $a0, farewell
  bal put_string
  nop
halt:
  b halt
  nop

# put_string: sends the NUL-terminated string at a0; returns through t7.
put_string:
  move $t7, $ra
1:
  lbu $t4, 0($a0)
  beqz $t4, 2f
  addiu $a0, $a0, 1
  bal put_char
  nop
  b 1b
  nop
2:
  jr $t7
  nop

# put_hex: sends a0 as eight lower-case hexadecimal digits; returns through t7.
put_hex:
  move $t7, $ra
  move $t5, $a0
  li $t6, 28
1:
  srlv $t4, $t5, $t6
  andi $t4, $t4, 0xf
  sltiu $at, $t4, 10
  bnez $at, 2f
  addiu $t4, $t4, '0'
  addiu $t4, $t4, 'a' - '0' - 10
2:
  bal put_char
  nop
  bnez $t6, 1b
  addiu $t6, $t6, -4
  jr $t7
  nop

# put_char: sends the byte in t4, then a carriage return if it was a line feed; returns
# through ra. Waits for THRE before and after each store.
put_char:
  lui $t0, 0xb802
  li $t2, 0x0a
1:
  lw $t1, 0x14($t0)
  andi $t1, $t1, 0x20
  beqz $t1, 1b
  nop
  sw $t4, 0($t0)
2:
  lw $t1, 0x14($t0)
  andi $t1, $t1, 0x20
  beqz $t1, 2b
  nop
  bne $t4, $t2, 3f
  nop
  b 1b
  li $t4, 0x0d
3:
  jr $ra
  nop

  .section .rodata
greeting:    .asciz "\nHello from the Dravlin demo kernel!\nEntered with:\n"
text_a0:     .asciz "  a0="
text_a1:     .asciz " a1="
text_a2:     .asciz " a2="
text_a3:     .asciz " a3="
text_sp:     .asciz "\n  sp="
text_t9:     .asciz " t9="
text_ra:     .asciz " ra="
text_status: .asciz "\n  Status="
farewell:    .asciz "\nDemo kernel halted.\n"
