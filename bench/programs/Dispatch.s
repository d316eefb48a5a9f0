# Loops for the block-dispatch benchmarks, loaded at 0x00200000. Each counts
# t0 down to zero from the value the benchmark puts there, then ends in
# SYSCALL.
	.set noreorder
	.set noat
	.text

# One block that runs again right after itself: the self-repeat path.
	.globl repeatLoop
repeatLoop:
	addiu	$t0, $t0, -1
	bne	$t0, $zero, repeatLoop
	nop
	syscall
	jr	$ra
	nop

# Two blocks that run after each other: the path through the nextBlock link.
	.globl chainLoop
chainLoop:
	addiu	$t0, $t0, -1
	b	chainSecond
	nop
chainSecond:
	bne	$t0, $zero, chainLoop
	nop
	syscall
	jr	$ra
	nop
