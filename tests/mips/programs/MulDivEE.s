# Multiply and divide on the EE, with the cases the host's divide can't do.
	.include "Setup.inc"
	SET32 $2, -7
	SET32 $3, 2
	div $0, $2, $3
	mflo $4
	mfhi $5
	SET32 $6, 0
	div $0, $2, $6
	mflo $7
	mfhi $8
	SET32 $9, -1
	multu $9, $9
	mflo $10
	mfhi $11
	mult $13, $3, $2
	mfhi $12
	SET32 $14, 0x80000000
	div $0, $14, $9
	mflo $15
	mfhi $16
	divu $0, $2, $3
	mflo $17
	mfhi $18
	multu $3, $3
	FINISH
