# Converts one macroblock through the IPU: channel 4 sends 384 bytes of
# Y = 0x64, Cb = 0x80, Cr = 0xC8 to a CSC command, channel 3 brings the
# 1,024-byte RGB32 macroblock back. The program waits on the DMA condition
# (D_PCR selects channel 3) with BC0F, then reads D_STAT into the result.
#   0x00180000: 1 once the wait ended
#   0x00180004: D_STAT as the program saw it
#   0x00180010: the converted macroblock (output)
	.set noreorder
	.set noat
	.text
	.globl _start
_start:
	lui	$t0, 0x1000
	lui	$t9, 0x0018		# results
	# D_PCR: wait for channel 3 only; D_STAT: its flag cleared.
	ori	$t1, $t0, 0xE020
	li	$t2, 0x8
	sw	$t2, 0($t1)
	ori	$t1, $t0, 0xE010
	sw	$t2, 0($t1)
	# Channel 3 (from the IPU): 64 quadwords to the output.
	ori	$t1, $t0, 0xB010
	addiu	$t2, $t9, 0x10
	sw	$t2, 0($t1)
	ori	$t1, $t0, 0xB020
	li	$t2, 64
	sw	$t2, 0($t1)
	ori	$t1, $t0, 0xB000
	li	$t2, 0x100
	sw	$t2, 0($t1)
	# Channel 4 (to the IPU): the 24 quadwords of the macroblock.
	ori	$t1, $t0, 0xB410
	la	$t2, macroblock
	sw	$t2, 0($t1)
	ori	$t1, $t0, 0xB420
	li	$t2, 24
	sw	$t2, 0($t1)
	ori	$t1, $t0, 0xB400
	li	$t2, 0x100
	sw	$t2, 0($t1)
	# CSC of one macroblock.
	ori	$t1, $t0, 0x2000
	lui	$t2, 0x7000
	ori	$t2, $t2, 1
	sw	$t2, 0($t1)
wait:
	bc0f	wait
	nop
	ori	$t1, $t0, 0xE010
	lw	$t2, 0($t1)
	sw	$t2, 4($t9)
	li	$t2, 1
	sw	$t2, 0($t9)
done:
	b	done
	nop
	# Never reached: ends the function for the block partitioner.
	jr	$ra
	nop

	.data
	.align	4
macroblock:
	.fill	256, 1, 0x64
	.fill	64, 1, 0x80
	.fill	64, 1, 0xC8
