# Saturation, signed halfword compares, shifts, the 1-5-5-5 expansion and
# leading-bit counts of the multimedia instructions.
	.include "Setup.inc"
	SET128 $2, 0x7FFFFFFF, 0x80000000, 0x00000005, 0xFFFFFFF0
	SET128 $3, 0x00000001, 0xFFFFFFFF, 0xFFFFFFF9, 0x00000020
	paddsw $4, $2, $3
	padduw $5, $2, $3
	pcgth $6, $2, $3
	pmaxh $7, $2, $3
	pminh $8, $2, $3
	pceqw $9, $2, $4
	psllh $10, $2, 4
	psrlh $11, $2, 4
	psrah $12, $2, 4
	psraw $13, $2, 4
	SET128 $15, 0x0000FFFF, 0x00008000, 0x0000001F, 0x12345678
	pext5 $14, $15
	SET64 $17, 0x40000000, 0x00000000
	plzcw $16, $17
	SET64 $18, 0xFFFFFFFF, 0xC0000000
	plzcw $19, $18
	pand $20, $2, $3
	pxor $21, $2, $3
	pext5 $15, $15
	FINISH
