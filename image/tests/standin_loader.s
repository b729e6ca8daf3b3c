# A stand-in for the loader, for testing the image build alone: startup first, code that refers
# to the link-time values, and literals whose end is not on a 4-byte boundary, so that the
# stream's alignment is exercised.
	.set noreorder

	.section .text.entry,"ax",@progbits
	.globl startup
startup:
	lui	$t0, %hi(stream_start)
	addiu	$t0, $t0, %lo(stream_start)
	lui	$t1, %hi(image_end)
	addiu	$t1, $t1, %lo(image_end)
	b	startup
	nop

	.text
	.globl stand_in_routine
stand_in_routine:
	jr	$ra
	nop

	.section .rodata,"a",@progbits
	.align 2
	.asciz "stand-in loader for the image build's tests\n"

	# The assembler pads a section to its alignment: the last literal gets one of its own.
	.section .rodata.last,"a",@progbits
	.align 0
	.asciz "ab"
