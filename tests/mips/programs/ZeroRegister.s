# Register 0 stays zero whatever is aimed at it.
	.include "Setup.inc"
	SET32 $2, 0x1234
	SETADDR $6, value
	addu $0, $2, $2
	lui $0, 0x5555
	ori $3, $0, 1
	lw $0, 0($6)
	addu $4, $0, $2
	dsll32 $0, $2, 0
	or $5, $0, $0
	mult $0, $2, $2
	mfhi $0
	sltu $7, $0, $2
	FINISH
	.data
	.globl value
value:
	.word 0x77777777
