# EE programs that use the system coprocessor and the FPU on the machine,
# loaded as a flat image at 0x00100000; each test sets the PC to the one it
# runs.
	.set noreorder
	.set noat
	.text
	.globl programBase
programBase:

# Custom system call 0x20: the kernel's dispatcher calls customHandler and
# returns with ERET.
	.globl customCall
customCall:
	lui	$sp, 0x0020
	lui	$ra, 0x1234
	ori	$ra, $ra, 0x5678
	addiu	$v1, $zero, 0x20
	syscall
	.globl afterCall
afterCall:
	mfc0	$t1, $12
	addiu	$t2, $v0, 1
	.globl callDone
callDone:
	b	callDone
	nop
	jr	$ra
	nop

	.globl customHandler
customHandler:
	mfc0	$t0, $12
	lui	$v0, 0x00AB
	ori	$v0, $v0, 0xCDEF
	jr	$ra
	nop

# Interrupts off, then spin.
	.globl disableAndSpin
disableAndSpin:
	di
	.globl disabledSpin
disabledSpin:
	b	disabledSpin
	nop
	jr	$ra
	nop

# Interrupts on, then spin.
	.globl enableAndSpin
enableAndSpin:
	ei
	.globl enabledSpin
enabledSpin:
	b	enabledSpin
	nop
	jr	$ra
	nop

# Count, as the loop keeps it.
	.globl readCount
readCount:
	mfc0	$t0, $9
	.globl countSpin
countSpin:
	b	countSpin
	nop
	jr	$ra
	nop

# 1.5 + -1.0 through kernel-segment addresses.
	.globl floatSum
floatSum:
	lui	$t0, 0x8010
	ori	$t0, $t0, fpuValues - programBase
	lwc1	$f1, 0($t0)
	lwc1	$f2, 4($t0)
	add.s	$f3, $f1, $f2
	swc1	$f3, 8($t0)
	.globl floatSpin
floatSpin:
	b	floatSpin
	nop
	jr	$ra
	nop

	.globl fpuValues
fpuValues:
	.word	0x3FC00000, 0xBF800000, 0xEEEEEEEE

# VU0 macro mode on the EE's copy of the registers: the sum of two vectors
# through kernel-segment addresses, and the sum's x read back as a word.
	.globl vectorSum
vectorSum:
	lui	$t0, 0x8010
	ori	$t0, $t0, vectorValues - programBase
	lqc2	$vf1, 0($t0)
	lqc2	$vf2, 16($t0)
	vadd.xyzw	$vf3, $vf1, $vf2
	sqc2	$vf3, 32($t0)
	qmfc2	$t1, $vf3
	.globl vectorSpin
vectorSpin:
	b	vectorSpin
	nop
	jr	$ra
	nop

	.balign 16
	.globl vectorValues
vectorValues:
	.word	0x3F800000, 0x40000000, 0x40400000, 0x40800000
	.word	0x3F000000, 0x3F000000, 0xBF800000, 0x00000000
	.word	0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE
