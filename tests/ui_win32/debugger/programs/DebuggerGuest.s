# The debugger frame's guest: counts in T0 for ever, one block per pass of
# the loop, so every EE step adds exactly 1.
	.set noreorder
	.set noat
	.section .text.start
	.globl _start
_start:
	addiu	$t0, $zero, 0
loop:
	addiu	$t0, $t0, 1
	b	loop
	nop
	jr	$ra
	nop
