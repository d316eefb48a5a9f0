# A long counted loop: the loop block repeats itself.
	.include "Setup.inc"
	SET32 $2, 10000
	SET32 $3, 0
	.globl loop
loop:
	addiu $3, $3, 2
	addiu $2, $2, -1
	bne $2, $0, loop
	nop
	FINISH
