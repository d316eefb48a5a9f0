# Three nested routines for the call-stack walk: main calls outer, outer
# calls leaf; main and outer save RA in their frames, leaf keeps it live.
	.set noreorder
	.set noat
	.text
	.globl main
	.globl main_return
	.globl outer
	.globl outer_return
	.globl leaf
	.globl leaf_body
main:
	addiu $sp, $sp, -32
	sd $ra, 16($sp)
	jal outer
	nop
main_return:
	ld $ra, 16($sp)
	addiu $sp, $sp, 32
	jr $ra
	nop
outer:
	addiu $sp, $sp, -48
	sd $ra, 32($sp)
	jal leaf
	nop
outer_return:
	ld $ra, 32($sp)
	addiu $sp, $sp, 48
	jr $ra
	nop
leaf:
	addiu $sp, $sp, -16
	# The branch makes leaf_body a block of its own, where a breakpoint
	# stops a run.
	b leaf_body
	sw $zero, 0($sp)
leaf_body:
	nop
	addiu $sp, $sp, 16
	jr $ra
	nop
