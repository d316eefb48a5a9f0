# COP2 (VU0 macro mode) programs. The host presets VF1 = (1, 2, 3, 4) and
# VF2 = (5, 6, 7, 8); each program ends with a SYSCALL.
	.set noreorder
	.set noat
	.text

	.globl addXz
addXz:
	vadd.xz $vf3, $vf1, $vf2
	syscall

	.globl mulBroadcastX
mulBroadcastX:
	vmulx.xyzw $vf4, $vf1, $vf2x
	syscall

	.globl crossProduct
crossProduct:
	vopmula.xyz $ACC, $vf1, $vf2
	vopmsub.xyz $vf5, $vf2, $vf1
	syscall

	.globl toFixed4
toFixed4:
	vftoi4.xyzw $vf6, $vf1
	syscall

# Q = 1 / 0, read back as control register 22.
	.globl divideByZero
divideByZero:
	vdiv $Q, $vf1x, $vf0x
	cfc2 $8, $vi22
	syscall

	.globl controlReads
controlReads:
	cfc2 $9, $vi5
	cfc2.i $10, $vi22
	cfc2 $11, $vi21
	cfc2 $12, $vi19
	cfc2 $13, $vi16
	cfc2 $14, $vi0
	syscall

	.globl quadTransfers
quadTransfers:
	qmtc2 $15, $vf7
	qmfc2.i $16, $vf7
	qmtc2.ni $15, $vf0
	syscall

# $17 points at the data; the load is not aligned to 16.
	.globl loadStore
loadStore:
	lqc2 $vf8, 4($17)
	sqc2 $vf8, 0x20($17)
	lqc2 $vf0, 0($17)
	syscall

	.globl accumulate
accumulate:
	vmulax.xyzw $ACC, $vf1, $vf2x
	vmadday.xyzw $ACC, $vf1, $vf2y
	vmaddz.xyzw $vf9, $vf1, $vf2z
	vitof0.xyzw $vf10, $vf11
	vmove.zw $vf12, $vf2
	vmr32.xyzw $vf13, $vf1
	vsqrt $Q, $vf2w
	vaddq.x $vf14, $vf1, $Q
	syscall
