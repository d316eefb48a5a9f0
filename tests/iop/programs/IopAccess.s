# Loads and stores of the IOP through its address map: RAM and its mirrors
# (also through the kernel segments), the scratchpad and the I/O registers.
	.set noreorder
	.set noat
	.text
	.globl access
access:
	lui $8, 0x1234
	ori $8, $8, 0x5678
	sw $8, 0x100($0)
	lui $9, 0x0020
	lw $16, 0x100($9)
	lui $9, 0x0060
	lw $17, 0x100($9)
	lui $9, 0x8040
	lw $18, 0x100($9)
	# kseg1: the scratchpad's last word, then the status register and
	# channel 1, which has no registers.
	lui $9, 0xBF80
	sw $8, 0x3FC($9)
	lw $19, 0x1814($9)
	lw $20, 0x1090($9)
	# BUFFER_ADDR 0x1234, one word to SPU_DATA, BUFFER_ADDR read back.
	ori $10, $0, 0x1234
	sh $10, 0x1DA6($9)
	ori $10, $0, 0xBEEF
	sh $10, 0x1DA8($9)
	lhu $21, 0x1DA6($9)
	.globl done
done:
	syscall
	jr $31
	nop
