# Multiply and divide on the IOP: only low words change, but a zero divisor
# still gives all ones in both words of LO and HI.
	.include "Setup.inc"
	SET32 $2, 5
	SET32 $3, 0
	div $0, $2, $3
	mflo $4
	SET32 $5, -7
	SET32 $6, 2
	div $0, $5, $6
	mfhi $7
	mult $5, $6
	FINISH
