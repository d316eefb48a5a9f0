# EE programs for the save-state tests, loaded as a flat image at
# 0x00100000. setOne and setTwo have the same length and branch only
# within themselves, so one may be copied over the other. Each ends in a
# return that is never reached, so that the block cache finds the end of
# the function.
	.set noreorder
	.set noat
	.text

# t0 = 1, then a loop on itself.
	.globl setOne
setOne:
	addiu	$t0, $zero, 1
setOneLoop:
	b	setOneLoop
	nop
	jr	$ra
	nop
	.globl setOneEnd
setOneEnd:

# t0 = 2, then a loop on itself.
	.globl setTwo
setTwo:
	addiu	$t0, $zero, 2
setTwoLoop:
	b	setTwoLoop
	nop
	jr	$ra
	nop
	.globl setTwoEnd
setTwoEnd:

# Counts up the word at counterValue for ever.
	.globl counter
counter:
	lui	$t1, %hi(counterValue)
	addiu	$t1, $t1, %lo(counterValue)
counterLoop:
	lw	$t0, 0($t1)
	addiu	$t0, $t0, 1
	sw	$t0, 0($t1)
	b	counterLoop
	nop
	jr	$ra
	nop

	.data
	.globl counterValue
counterValue:
	.word	0
