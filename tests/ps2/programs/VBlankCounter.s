# Counts vertical-blank edges by polling INTC_STAT, with the interrupt lines
# masked: each edge seen is acknowledged by writing its bit back.
#   0x00180000: vertical-blank starts seen
#   0x00180004: vertical-blank ends seen
	.set noreorder
	.set noat
	.text
	.globl _start
_start:
	lui	$t0, 0x1000
	ori	$t0, $t0, 0xF000	# INTC_STAT
	lui	$t1, 0x0018		# counters
poll:
	lw	$t2, 0($t0)
	andi	$t3, $t2, 0x4		# vertical-blank start
	beq	$t3, $zero, 1f
	nop
	sw	$t3, 0($t0)
	lw	$t4, 0($t1)
	addiu	$t4, $t4, 1
	sw	$t4, 0($t1)
1:
	andi	$t3, $t2, 0x8		# vertical-blank end
	beq	$t3, $zero, 2f
	nop
	sw	$t3, 0($t0)
	lw	$t4, 4($t1)
	addiu	$t4, $t4, 1
	sw	$t4, 4($t1)
2:
	b	poll
	nop
	# Never reached: ends the function for the block partitioner.
	jr	$ra
	nop
