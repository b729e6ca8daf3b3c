# Sends "Hi\n" through the UART, polling THRE before and after each store (or, with NOWAIT,
# never), then halts. BAD adds a byte store to THR and a load of another UART register.
  .set noreorder
  .text
  .globl startup
startup:
  lui $t0, 0xb802          # the UART through KSEG1
  li $t1, 'H'
  bal put_char
  nop
  li $t1, 'i'
  bal put_char
  nop
  li $t1, '\n'
  bal put_char
  nop
.ifdef BAD
  sb $t1, 0($t0)
  lw $t2, 4($t0)
.endif
1:
  b 1b
  nop

put_char:
.ifndef NOWAIT
2: lw $t2, 0x14($t0)
  andi $t2, $t2, 0x20
  beqz $t2, 2b
  nop
.endif
  sw $t1, 0($t0)
.ifndef NOWAIT
3: lw $t2, 0x14($t0)
  andi $t2, $t2, 0x20
  beqz $t2, 3b
  nop
.endif
  jr $ra
  nop
