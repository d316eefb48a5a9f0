# ADDIU r0, r0, n: the IOP's module-call trap (in the delay slot of a
# JR RA, as in a module's import stub); an ordinary no-op on the EE.
	.include "Setup.inc"
	addiu $2, $0, 1
	jal stub
	nop
	addiu $3, $0, 2
	FINISH
stub:
	jr $31
	.globl trap
trap:
	addiu $0, $0, 0x1234
