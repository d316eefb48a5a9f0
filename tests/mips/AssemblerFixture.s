# Reference words for CMIPSAssemblerTest: the same instructions, in the same
# order, as the test writes them.
	.set noreorder
	.set noat
	.text

# Every emitter with explicit operands.
	addiu $29, $29, -16
	addu $2, $4, $5
	daddiu $4, $5, -1
	dsra32 $2, $3, 31
	lhu $4, -2($5)
	lui $8, 0x8080
	lw $31, 16($29)
	mult $3, $4, $5
	or $10, $9, $8
	sll $10, $8, 4
	slti $2, $4, -5
	sltiu $2, $4, 1
	sltu $2, $4, $5
	sra $10, $8, 31
1:	beq $4, $5, 1b
	bne $4, $0, 2f
	nop
2:	bgez $7, 2b
	blez $3, 3f
3:	nop
	syscall

# A loop summing 10..1, with branches to labels before and after them.
	addiu $2, $0, 0
	addiu $4, $0, 10
	beq $4, $0, 5f
	nop
4:	addu $2, $2, $4
	addiu $4, $4, -1
	bne $4, $0, 4b
	nop
	bgez $2, 5f
	nop
	blez $0, 4b
	nop
5:	syscall
