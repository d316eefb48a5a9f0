# Loads and stores of every width through the EE's segments: RAM seen through
# kseg0, the uncached segment and the mirror at 0x30100000, and the
# scratchpad at 0x70000000. Loaded at 0x00200000; counts t0 down to zero from
# the value the benchmark puts there, then writes 1 at done and ends in
# SYSCALL.
	.set noreorder
	.set noat
	.text

	.globl memoryLoop
memoryLoop:
	lui	$a0, 0x8030
	lui	$a1, 0x7000
	lui	$a2, 0x3030
	lui	$a3, 0x2030
loop:
	lw	$t1, 0($a0)
	sw	$t1, 16($a1)
	lhu	$t2, 16($a1)
	sh	$t2, 4($a2)
	lbu	$t3, 5($a3)
	sb	$t3, 8($a0)
	ld	$t4, 0($a2)
	sd	$t4, 24($a3)
	addiu	$t0, $t0, -1
	bne	$t0, $zero, loop
	nop
	lui	$t5, %hi(done)
	addiu	$t6, $zero, 1
	sw	$t6, %lo(done)($t5)
	syscall
spin:
	b	spin
	nop

	.data
	.globl done
done:
	.word	0
