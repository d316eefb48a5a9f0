# Loads at the end of RAM, across it, from a handler region and from
# unmapped addresses: the direct RAM path and the proxy path must agree.
	.include "Setup.inc"
	SET32 $20, 0x1FFFC
	lw $2, 0($20)
	lw $3, 2($20)
	lbu $4, 3($20)
	lhu $5, 2($20)
	lb $10, 3($20)
	SET32 $21, 0x10000000
	lw $6, 0($21)
	lhu $7, 0x102($21)
	SET32 $22, 0x00040000
	lw $8, 0($22)
	ld $9, -4($20)
	lw $11, -0x1FFFC($20)
	FINISH
