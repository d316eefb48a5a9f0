# Two IOP threads hand a semaphore pair back and forth: the pinger
# (priority 10) signals the ponger (11), which signals back and waits again.
	.include "../../tests/iop/programs/IopImports.inc"
	.text

	.globl pinger
pinger:
	LA $a0, semaphoreParameters
	jal thsemap_CreateSemaphore
	nop
	LA $t0, pingSemaphore
	sw $v0, 0($t0)
	LA $a0, semaphoreParameters
	jal thsemap_CreateSemaphore
	nop
	LA $t0, pongSemaphore
	sw $v0, 0($t0)
	LA $a0, pongerParameters
	jal thbase_CreateThread
	nop
	move $a0, $v0
	jal thbase_StartThread
	move $a1, $0
pingLoop:
	LA $t0, pongSemaphore
	lw $a0, 0($t0)
	jal thsemap_SignalSemaphore
	nop
	LA $t0, pingSemaphore
	lw $a0, 0($t0)
	jal thsemap_WaitSemaphore
	nop
	LA $t0, rounds
	lw $t1, 0($t0)
	nop
	addiu $t1, $t1, 1
	b pingLoop
	sw $t1, 0($t0)
	jr $ra
	nop

	.globl ponger
ponger:
	LA $t0, pongSemaphore
	lw $a0, 0($t0)
	jal thsemap_WaitSemaphore
	nop
	LA $t0, pingSemaphore
	lw $a0, 0($t0)
	jal thsemap_SignalSemaphore
	nop
	b ponger
	nop
	jr $ra
	nop

	IMPORT_TABLE "thbase"
	IMPORT_STUB thbase_CreateThread, 4
	IMPORT_STUB thbase_StartThread, 6
	IMPORT_END

	IMPORT_TABLE "thsemap"
	IMPORT_STUB thsemap_SignalSemaphore, 6
	IMPORT_STUB thsemap_WaitSemaphore, 8
	IMPORT_STUB thsemap_CreateSemaphore, 4
	IMPORT_END

	.data
	.balign 4
semaphoreParameters:	.word 0, 0, 0, 1
pongerParameters:	.word 0, 0, ponger, 0x800, 11
pingSemaphore:	.word 0
pongSemaphore:	.word 0
	.globl rounds
rounds:	.word 0
