# The system coprocessor: register moves, both exception returns, the
# interrupt enables and the CPCOND0 branches.
	.include "Setup.inc"
	SET32 $2, 0x80000000
	mtc0 $2, $9
	mfc0 $3, $9
	# EIE, ERL, EXL, IE
	SET32 $4, 0x00010007
	mtc0 $4, $12
	SETADDR $5, errorReturn
	mtc0 $5, $30
	SETADDR $6, exceptionReturn
	mtc0 $6, $14
	eret
	ori $7, $0, 1
	.globl errorReturn
errorReturn:
	mfc0 $8, $12
	eret
	ori $9, $0, 1
	.globl exceptionReturn
exceptionReturn:
	mfc0 $10, $12
	di
	mfc0 $11, $12
	SET32 $12, 0x00000F00
	mtc0 $12, $12
	ei
	mfc0 $13, $12
	mtc0 $0, $21
	bc0f 1f
	ori $14, $0, 1
	ori $14, $14, 2
1:	bc0t 2f
	ori $15, $0, 1
	ori $15, $15, 2
2:	SET32 $16, 1
	mtc0 $16, $21
	bc0t 3f
	ori $17, $0, 1
	ori $17, $17, 2
3:	bc0f 4f
	ori $18, $0, 1
	ori $18, $18, 2
4:	FINISH
