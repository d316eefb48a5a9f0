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

# Starts DMA channel 2 on the source chain whose first tag is at 0x1000,
# sets chainStarted once that store has returned, then counts in
# vblankStarts the vertical-blank starts it acknowledges in INTC_STAT.
	.globl endlessChain
endlessChain:
	lui	$t0, 0x1000
	ori	$t0, $t0, 0xA000
	addiu	$t1, $zero, 0x1000
	sw	$t1, 0x30($t0)
	addiu	$t1, $zero, 0x105
	sw	$t1, 0($t0)
	lui	$t2, %hi(chainStarted)
	addiu	$t2, $t2, %lo(chainStarted)
	addiu	$t1, $zero, 1
	sw	$t1, 0($t2)
	lui	$t3, 0x1000
	ori	$t3, $t3, 0xF000
endlessChainPoll:
	lw	$t4, 0($t3)
	andi	$t4, $t4, 0x4
	beq	$t4, $zero, endlessChainPoll
	nop
	sw	$t4, 0($t3)
	lw	$t5, 4($t2)
	addiu	$t5, $t5, 1
	sw	$t5, 4($t2)
	b	endlessChainPoll
	nop
	jr	$ra
	nop

# Stores all ones to every word of the timers' range, 0x10000000 to
# 0x1000183F, reading each word back and ORing what it reads into t2, then
# loops at timerWritesDone with t0 just past the range.
	.globl timerWrites
timerWrites:
	lui	$t0, 0x1000
	lui	$t1, 0x1000
	ori	$t1, $t1, 0x1840
	addiu	$t3, $zero, -1
	or	$t2, $zero, $zero
timerWritesLoop:
	sw	$t3, 0($t0)
	lw	$t4, 0($t0)
	or	$t2, $t2, $t4
	addiu	$t0, $t0, 4
	bne	$t0, $t1, timerWritesLoop
	nop
	.globl timerWritesDone
timerWritesDone:
	b	timerWritesDone
	nop
	jr	$ra
	nop

	.data
	.globl chainStarted
chainStarted:
	.word	0
	.globl vblankStarts
vblankStarts:
	.word	0

# Starts DMA channel 1 on the one quadword at 0x01000000, then waits.
	.globl vif1Start
vif1Start:
	lui	$t0, 0x1001
	lui	$t1, 0x0100
	sw	$t1, -0x6FF0($t0)	# D1_MADR
	addiu	$t1, $zero, 1
	sw	$t1, -0x6FE0($t0)	# D1_QWC
	addiu	$t1, $zero, 0x101
	sw	$t1, -0x7000($t0)	# D1_CHCR
vif1Wait:
	b	vif1Wait
	nop
