# Reference words for the writer's inline emitters (CMIPSAssemblerTest), in
# the order the test writes them.
	.set noreorder
	.set noat
	.text

	ori $8, $8, 0x80ff
	sw $8, 12($0)
	lwl $9, 3($8)
	lwr $9, 0($8)
	ldl $9, 7($8)
	ldr $9, 0($8)
	srl $10, $8, 28
	sllv $10, $8, $9
	srlv $10, $8, $9
	srav $10, $8, $9
	dsllv $10, $8, $9
	dsrlv $10, $8, $9
	daddu $8, $10, $8
	dsubu $8, $8, $10
	dsll $8, $8, 16
	dsrl $10, $8, 4
	dsra $10, $8, 31
	dsll32 $8, $8, 0
	dsrl32 $28, $26, 16
