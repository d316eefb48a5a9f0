# Two IOP threads of priority 10 wait on an empty semaphore while the
# thread of priority 5 that started them polls `go`; then it signals twice.
	.include "../../iop/programs/IopImports.inc"
	.text

	.globl iopMain
iopMain:
	move $s7, $ra
	LA $a0, semaphoreParameters
	jal thsemap_CreateSemaphore
	nop
	LA $t0, semaphoreId
	sw $v0, 0($t0)
	LA $a0, waiterAParameters
	jal thbase_CreateThread
	nop
	move $a0, $v0
	jal thbase_StartThread
	move $a1, $0
	LA $a0, waiterBParameters
	jal thbase_CreateThread
	nop
	move $a0, $v0
	jal thbase_StartThread
	move $a1, $0
	LOGVALUE 0x4D
waitGo:
	LA $t0, go
	lw $t0, 0($t0)
	nop
	beq $t0, $0, waitGo
	nop
	LA $t0, semaphoreId
	lw $a0, 0($t0)
	jal thsemap_SignalSemaphore
	nop
	LA $t0, semaphoreId
	lw $a0, 0($t0)
	jal thsemap_SignalSemaphore
	nop
	LOGVALUE 0x45
	DONE
	move $ra, $s7
	jr $ra
	nop

waiterA:
	move $s7, $ra
	LA $t0, semaphoreId
	lw $a0, 0($t0)
	jal thsemap_WaitSemaphore
	nop
	LOGVALUE 0x41
	move $ra, $s7
	jr $ra
	nop

waiterB:
	move $s7, $ra
	LA $t0, semaphoreId
	lw $a0, 0($t0)
	jal thsemap_WaitSemaphore
	nop
	LOGVALUE 0x42
	move $ra, $s7
	jr $ra
	nop

	IMPORT_TABLE "thbase"
	IMPORT_STUB thbase_CreateThread, 4
	IMPORT_STUB thbase_StartThread, 6
	IMPORT_END

	IMPORT_TABLE "thsemap"
	IMPORT_STUB thsemap_CreateSemaphore, 4
	IMPORT_STUB thsemap_SignalSemaphore, 6
	IMPORT_STUB thsemap_WaitSemaphore, 8
	IMPORT_END

	.data
	.balign 4
semaphoreParameters:	.word 0, 0, 0, 1
waiterAParameters:	.word 0, 0, waiterA, 0x800, 10
waiterBParameters:	.word 0, 0, waiterB, 0x800, 10
semaphoreId:	.word 0
	.globl go
go:	.word 0
	.globl done
done:	.word 0
	.globl logCount
logCount:	.word 0
	.globl log
log:	.space 64
