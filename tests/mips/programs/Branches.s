# Branches, jumps and their delay slots on the EE.
	.include "Setup.inc"
	SET32 $2, 5
	SET32 $3, 0
loop:
	addiu $3, $3, 3
	addiu $2, $2, -1
	bne $2, $0, loop
	nop
	SET32 $4, 1
	beql $4, $4, 1f
	addiu $5, $0, 7
	addiu $6, $0, 9
1:
	beql $4, $0, 2f
	addiu $7, $0, 11
	addiu $8, $0, 13
2:
	bnel $4, $0, 3f
	addiu $9, $0, 15
	addiu $10, $0, 17
3:
	bnel $0, $0, 4f
	addiu $11, $0, 19
4:
	jal function
	addiu $12, $0, 21
	.globl afterJal
afterJal:
	addiu $13, $0, 23
	SETADDR $14, function2
	jalr $15, $14
	nop
	.globl afterJalr
afterJalr:
	SETADDR $16, function3
	.word (16 << 21) | (16 << 11) | 0x09
	nop
	.globl afterJalrSame
afterJalrSame:
	bltz $4, 5f
	addiu $17, $0, 29
	bgez $4, 6f
	nop
5:
	addiu $18, $0, 31
6:
	blez $4, 7f
	nop
	bgtz $4, 8f
	addiu $24, $0, 33
7:
	addiu $25, $0, 35
8:
	j 9f
	addiu $26, $0, 37
	addiu $27, $0, 39
9:
	FINISH

function:
	addiu $20, $12, 1
	jr $31
	addiu $21, $0, 25
function2:
	addiu $22, $0, 27
	jr $15
	nop
function3:
	addiu $23, $16, 0
	jr $16
	nop
