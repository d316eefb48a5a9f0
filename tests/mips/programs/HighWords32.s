# The IOP's 32-bit registers: which instructions keep, clear or copy the
# second word of their destination.
	.include "Setup.inc"
	SET32 $2, 0x80000000
	SET32 $3, 0x00001234
	lui $4, 0x1234
	addiu $5, $3, 1
	sll $6, $3, 4
	andi $7, $3, 0xFF
	ori $8, $3, 1
	xori $9, $3, 0xF
	addi $10, $3, -0x1235
	or $11, $3, $2
	xor $12, $3, $2
	nor $13, $3, $2
	and $14, $3, $2
	slt $15, $2, $3
	sltu $16, $2, $3
	ori $17, $17, 7
	srl $18, $2, 4
	sra $19, $2, 4
	addu $20, $2, $3
	subu $21, $3, $2
	FINISH
