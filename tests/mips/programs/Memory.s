# Loads and stores, aligned and unaligned, on the EE.
	.include "Setup.inc"
	SETADDR $20, source
	SETADDR $19, target
	lb $2, 0($20)
	lbu $3, 1($20)
	lh $4, 2($20)
	lhu $5, 2($20)
	lw $6, 4($20)
	lwu $7, 4($20)
	ld $8, 8($20)
	lb $9, 0x1F($20)
	# unaligned words and doublewords, the usual pairs
	lwl $10, 4($20)
	lwr $10, 1($20)
	lwl $11, 5($20)
	lwr $11, 2($20)
	lwl $12, 6($20)
	lwr $12, 3($20)
	ldl $13, 8($20)
	ldr $13, 1($20)
	ldl $14, 14($20)
	ldr $14, 7($20)
	# lone halves at every offset, merging into preset registers
	lwl $15, 0($20)
	lwl $16, 1($20)
	lwl $17, 2($20)
	lwl $18, 3($20)
	lwr $21, 0($20)
	lwr $22, 1($20)
	lwr $23, 2($20)
	lwr $24, 3($20)
	ldl $25, 17($20)
	ldr $26, 17($20)
	ldl $27, 22($20)
	ldr $28, 22($20)
	# stores: an unaligned word at 5, an unaligned doubleword at 11, lone
	# halves at every offset of the words from 24 on
	sb $2, 0($19)
	sh $6, 2($19)
	swl $6, 8($19)
	swr $6, 5($19)
	sdl $8, 18($19)
	sdr $8, 11($19)
	sw $6, 20($19)
	swl $8, 24($19)
	swl $8, 29($19)
	swl $8, 34($19)
	swl $8, 39($19)
	swr $8, 40($19)
	swr $8, 45($19)
	swr $8, 50($19)
	swr $8, 55($19)
	sdl $8, 57($19)
	sdr $8, 70($19)
	sd $8, 80($19)
	FINISH

	.data
	.globl source
	.balign 8
source:
	.byte 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F
	.byte 0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F
	.globl target
	.balign 8
target:
	.space 96, 0xEE
