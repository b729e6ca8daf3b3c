/*
 * boot_main: the main sequence's entry and its hand-off to the kernel.
 *
 * startup jumps here with sp at stack_top - 16 and a0-a3 holding the kernel's arguments. The
 * sequence itself is compiled code (run_main_sequence), which may use any callee-saved register
 * as long as it restores it; calling it as an ordinary o32 function therefore gives back s0-s7,
 * fp and sp exactly as they were here, and the compiler never writes gp, k0 or k1. What the
 * calling convention does not keep, a0-a3 and ra, this frame keeps. The kernel so starts with
 * a0-a3, sp, ra, s0-s7, fp, gp, k0 and k1 as boot_main received them, and t9 = pc = its entry.
 */
	.set	noreorder
	.set	noat

	.text
	.globl	boot_main
	.type	boot_main, @function
boot_main:
	addiu	$sp, $sp, -40			/* 16 bytes of callee argument area, then our saves */
	sw	$ra, 32($sp)			/* before the jal, which overwrites ra */
	sw	$a0, 16($sp)
	sw	$a1, 20($sp)
	sw	$a2, 24($sp)
	jal	run_main_sequence		/* returns the kernel's entry, or halts */
	sw	$a3, 28($sp)

	move	$t9, $v0
	lw	$a0, 16($sp)
	lw	$a1, 20($sp)
	lw	$a2, 24($sp)
	lw	$a3, 28($sp)
	lw	$ra, 32($sp)
	jr	$t9				/* a plain register jump: no return path for the kernel */
	addiu	$sp, $sp, 40
	.size	boot_main, . - boot_main
