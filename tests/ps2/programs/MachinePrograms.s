# Small EE programs for the machine's tests, loaded as a flat image at
# 0x00100000; each test sets the PC to the one it runs.
	.set noreorder
	.set noat
	.text

# A block that branches to itself.
	.globl selfLoop
selfLoop:
	b	selfLoop
	nop
	jr	$ra
	nop

# An instruction no EE instruction set defines (primary opcode 0x3B).
	.globl illegal
illegal:
	.word	0xEC000000
	jr	$ra
	nop

# A store to the EE's debug character output.
	.globl debugOutput
debugOutput:
	lui	$t0, 0x1000
	ori	$t0, $t0, 0xF180
	sw	$zero, 0($t0)
	jr	$ra
	nop

# Three blocks in a loop: t0, t1 and t2 count the runs of each.
	.globl steps
steps:
	addiu	$t0, $t0, 1
	b	stepsSecond
	nop
	.globl stepsSecond
stepsSecond:
	addiu	$t1, $t1, 1
	b	stepsThird
	nop
	.globl stepsThird
stepsThird:
	addiu	$t2, $t2, 1
	b	steps
	nop
	jr	$ra
	nop

# Ends in a system call whose number is in v1.
	.globl syscallProgram
syscallProgram:
	syscall
	.globl afterSyscall
afterSyscall:
	b	afterSyscall
	nop
	jr	$ra
	nop
