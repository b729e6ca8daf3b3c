/*
 * startup: the image's first instruction. Puts coprocessor 0 into a known state, moves the image
 * to its link address when it was loaded anywhere else, makes the caches coherent over the copy,
 * zeroes the static data block, sets the stack and jumps to boot_main at its link address.
 *
 * It runs before any stack exists and writes no general register but at, t0-t3, ra and sp:
 * a0-a3 carry the kernel's arguments through to boot_main, and every other register reaches the
 * kernel as the previous stage left it. Every branch here is PC-relative, so the routine runs
 * correctly wherever the image was loaded; absolute link addresses are only data and the final
 * jump target.
 */
	.set	noreorder
	.set	noat
	.set	mips32r2

	.section .text.entry, "ax", @progbits
	.globl	startup
	.type	startup, @function
startup:
	/* Watchpoints and Cause: nothing the previous stage armed may fire on us. */
	mtc0	$zero, $18, 0			/* WatchLo */
	mtc0	$zero, $19, 0			/* WatchHi */
	mtc0	$zero, $13, 0			/* Cause */

	/* Status: kernel mode, interrupts, EXL and ERL off, CU0 usable; BEV and IM as found. */
	mfc0	$t0, $12, 0
	lui	$t1, 0x1000			/* CU0 */
	or	$t0, $t0, $t1
	ori	$t0, $t0, 0x1f
	xori	$t0, $t0, 0x1f			/* clear KSU, ERL, EXL, IE */
	mtc0	$t0, $12, 0
	ehb

	/* Config: KSEG0 cacheable, non-coherent, write-back, write-allocate (K0 = 3). */
	mfc0	$t0, $16, 0
	ori	$t0, $t0, 0x7
	xori	$t0, $t0, 0x4
	mtc0	$t0, $16, 0
	nop

	/* Count and Compare restart from zero. */
	mtc0	$zero, $9, 0			/* Count */
	mtc0	$zero, $11, 0			/* Compare */
	ehb

	/* Where do we run? ra = run address of 1f; t1 = displacement from the link address. */
	lui	$t0, %hi(1f)
	addiu	$t0, $t0, %lo(1f)
	bal	1f
	nop
1:	subu	$t1, $ra, $t0
	beq	$t1, $zero, .Lzero_static	/* already at the link address: no copy, no cache pass */
	nop

	/* Copy the image, rounded up to 32 bytes, word by word in ascending order. */
	lui	$t2, %hi(link_address)		/* destination */
	addiu	$t2, $t2, %lo(link_address)
	addu	$t3, $t2, $t1			/* source: where we were loaded */
	lui	$t1, %hi(static_data_start)	/* copy end */
	addiu	$t1, $t1, %lo(static_data_start)
.Lcopy:
	lw	$t0, 0($t3)
	addiu	$t3, $t3, 4
	addiu	$t2, $t2, 4
	slt	$at, $t2, $t1
	bne	$at, $zero, .Lcopy
	sw	$t0, -4($t2)

	/* Write back and invalidate the copy's lines in the D-cache, invalidate them in the I-cache. */
	lui	$t2, %hi(link_address)
	addiu	$t2, $t2, %lo(link_address)
	beq	$t2, $t1, .Lcache_done
	nop
.Lcache_line:
	cache	0x15, 0($t2)			/* Hit_Writeback_Inv_D */
	cache	0x10, 0($t2)			/* Hit_Invalidate_I */
	addiu	$t2, $t2, 32
	bne	$t2, $t1, .Lcache_line
	nop
.Lcache_done:
	sync

	/* Zero the static data block, on both paths. */
.Lzero_static:
	lui	$t0, %hi(static_data_start)
	addiu	$t0, $t0, %lo(static_data_start)
	lui	$t1, %hi(static_data_end)
	addiu	$t1, $t1, %lo(static_data_end)
.Lzero_word:
	beq	$t0, $t1, .Lzero_done
	nop
	sw	$zero, 0($t0)
	b	.Lzero_word
	addiu	$t0, $t0, 4
.Lzero_done:

	/* The stack, with the o32 argument area of boot_main above sp. */
	lui	$sp, %hi(stack_top - 16)
	addiu	$sp, $sp, %lo(stack_top - 16)

	/* Into the copy at the link address. */
	lui	$t0, %hi(boot_main)
	addiu	$t0, $t0, %lo(boot_main)
	jr	$t0
	nop
	.size	startup, . - startup
