# A routine that calls itself, saving RA in a 32-byte frame each time: the
# deepest call stack a program makes for the call-stack walk.
	.set noreorder
	.set noat
	.text
	.globl recurse
	.globl recurse_return
recurse:
	addiu $sp, $sp, -32
	sd $ra, 16($sp)
	jal recurse
	nop
recurse_return:
	ld $ra, 16($sp)
	addiu $sp, $sp, 32
	jr $ra
	nop
