# A loader that wrongly carries writable data: the link must fail and the image build say why.
	.set noreorder

	.section .text.entry,"ax",@progbits
	.globl startup
startup:
	b	startup
	nop

	.data
	.word 1
