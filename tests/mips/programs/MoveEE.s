# MOVZ and MOVN test all 64 bits of rt on the EE.
	.include "Setup.inc"
	SET64 $2, 0x00000001, 0x00000000
	SET32 $3, 0x11111111
	SET32 $4, 0x22222222
	movz $5, $3, $2
	movn $6, $3, $2
	movz $7, $4, $0
	movn $8, $4, $0
	FINISH
