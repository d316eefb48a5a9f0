# Sign extension and 64-bit logic on the EE.
	.include "Setup.inc"
	SET32 $2, 0x80000000
	SET32 $3, 0x00001234
	ori $4, $2, 0x5678
	andi $5, $2, 0xFFFF
	andi $6, $4, 0xF0F0
	addiu $7, $3, -1
	addiu $8, $0, -1
	sltu $9, $3, $2
	slt $10, $3, $2
	slt $11, $2, $3
	sltiu $12, $8, 5
	slti $13, $8, 0
	dsra32 $14, $4, 0
	dsrl32 $15, $4, 0
	dsrl32 $16, $4, 4
	dsra32 $17, $2, 31
	xori $18, $2, 0xFFFF
	nor $19, $3, $0
	or $20, $2, $3
	and $21, $4, $2
	dsll32 $22, $3, 0
	daddiu $23, $22, -1
	SET64 $24, 0x00000001, 0x80000000
	dsll $25, $24, 4
	dsra $26, $24, 1
	daddu $27, $24, $24
	dsubu $28, $3, $24
	sll $29, $3, 19
	lui $30, 0x7FFF
	addiu $30, $30, 0x7FFF
	FINISH
