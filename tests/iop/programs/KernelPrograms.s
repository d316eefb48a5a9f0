# IOP programs for the kernel's tests, loaded as a flat image; each test
# starts a thread at the scenario it runs. Results go to `log`.
	.include "IopImports.inc"
	.text

#---------------------------------------------------------------------------
# Priorities 7 and 8 started by a thread of 20 that then waits a little:
# 8 runs first, both return through the finish stub, and a new thread of
# the same stack size takes the first one's record and stack.
	.globl mainPriorities
mainPriorities:
	move $s7, $ra
	LA $a0, paramsSeven
	jal thbase_CreateThread
	nop
	move $s0, $v0
	LA $a0, paramsEight
	jal thbase_CreateThread
	nop
	move $s1, $v0
	move $a0, $s0
	jal thbase_StartThread
	move $a1, $0
	move $a0, $s1
	jal thbase_StartThread
	move $a1, $0
	ori $a0, $0, 100
	jal thbase_DelayThread
	nop
	LA $a0, paramsSeven
	jal thbase_CreateThread
	nop
	LOG $v0
	# The record's stack base: 0x210 + 184 (id - 1) + 0xA0.
	addiu $t0, $v0, -1
	ori $t1, $0, 184
	multu $t0, $t1
	mflo $t0
	lw $t1, 0x2B0($t0)
	nop
	LOG $t1
	DONE
	move $ra, $s7
	jr $ra
	nop

	.globl threadSeven
threadSeven:
	LOGVALUE 7
	LOG $ra
	jr $ra
	nop

	.globl threadEight
threadEight:
	LOGVALUE 8
	jr $ra
	nop

#---------------------------------------------------------------------------
# DelayThread(1000) between two readings of the system time.
	.globl mainDelay
mainDelay:
	move $s7, $ra
	LA $a0, timeBefore
	jal thbase_GetSystemTime
	nop
	ori $a0, $0, 1000
	jal thbase_DelayThread
	nop
	LA $a0, timeAfter
	jal thbase_GetSystemTime
	nop
	DONE
	move $ra, $s7
	jr $ra
	nop

#---------------------------------------------------------------------------
# Two waiters of priority 10 block on an empty semaphore; each signal of
# the thread of priority 5 readies one of them, the first by id first.
	.globl mainSemaphore
mainSemaphore:
	move $s7, $ra
	LA $a0, paramsSemaphore
	jal thsemap_CreateSemaphore
	nop
	LA $t0, semaphoreId
	sw $v0, 0($t0)
	LA $a0, paramsWaiterX
	jal thbase_CreateThread
	nop
	move $a0, $v0
	jal thbase_StartThread
	move $a1, $0
	LA $a0, paramsWaiterY
	jal thbase_CreateThread
	nop
	move $a0, $v0
	jal thbase_StartThread
	move $a1, $0
	LOGVALUE 0x4D
	LA $t0, semaphoreId
	lw $a0, 0($t0)
	jal thsemap_SignalSemaphore
	nop
	LOG $v0
	LOGVALUE 0x4E
	LA $t0, semaphoreId
	lw $a0, 0($t0)
	jal thsemap_SignalSemaphore
	nop
	LOG $v0
	LOGVALUE 0x4F
	DONE
	move $ra, $s7
	jr $ra
	nop

	.globl waiterX
waiterX:
	move $s7, $ra
	LA $t0, semaphoreId
	lw $a0, 0($t0)
	jal thsemap_WaitSemaphore
	nop
	LOGVALUE 0x58
	move $ra, $s7
	jr $ra
	nop

	.globl waiterY
waiterY:
	move $s7, $ra
	LA $t0, semaphoreId
	lw $a0, 0($t0)
	jal thsemap_WaitSemaphore
	nop
	LOGVALUE 0x59
	move $ra, $s7
	jr $ra
	nop

#---------------------------------------------------------------------------
# stdio's printf and two sysclib calls.
	.globl mainLibraries
mainLibraries:
	move $s7, $ra
	LA $a0, formatHex8
	jal stdio_printf
	ori $a1, $0, 0x1A
	LA $a0, formatHex
	jal stdio_printf
	ori $a1, $0, 0x1A
	LA $a0, formatDecimal
	jal stdio_printf
	addiu $a1, $0, -3
	LA $a0, formatString
	LA $a1, textAbc
	jal stdio_printf
	nop
	LA $a0, formatCut
	jal stdio_printf
	ori $a1, $0, 5
	LA $a0, textA
	LA $a1, textB
	jal sysclib_strcmp
	nop
	LOG $v0
	LA $a0, copyTarget
	LA $a1, textAbc
	jal sysclib_memcpy
	ori $a2, $0, 4
	LOG $v0
	LA $t0, copyTarget
	lw $t0, 0($t0)
	nop
	LOG $t0
	DONE
	move $ra, $s7
	jr $ra
	nop

#---------------------------------------------------------------------------
# A library no module answers for, then unknown numbers of two that exist.
	.globl mainUnknown
mainUnknown:
	move $s7, $ra
	ori $v0, $0, 0x1234
	jal nolib_call
	nop
	LOG $v0
	jal sysclib_unknown
	nop
	.globl afterSysclibUnknown
afterSysclibUnknown:
	jal thsemap_unknown
	nop
	.globl afterThsemaUnknown
afterThsemaUnknown:
	DONE
	move $ra, $s7
	jr $ra
	nop

#---------------------------------------------------------------------------
# A timer callback on root counter 2, then a second one in its place.
	.globl mainTimer
mainTimer:
	move $s7, $ra
	jal timrman_AllocHardTimer
	nop
	move $s0, $v0
	move $a0, $s0
	move $a1, $0
	LA $a2, timerFirst
	jal timrman_SetTimerCallback
	ori $a3, $0, 0x11
timerWaitFirst:
	LA $t0, hitsFirst
	lw $t0, 0($t0)
	nop
	beq $t0, $0, timerWaitFirst
	nop
	move $a0, $s0
	move $a1, $0
	LA $a2, timerSecond
	jal timrman_SetTimerCallback
	ori $a3, $0, 0x22
timerWaitSecond:
	LA $t0, hitsSecond
	lw $t0, 0($t0)
	nop
	beq $t0, $0, timerWaitSecond
	nop
	LA $t0, hitsFirst
	lw $t0, 0($t0)
	nop
	LOG $t0
	LA $t0, lastArgument
	lw $t0, 0($t0)
	nop
	LOG $t0
	DONE
	move $ra, $s7
	jr $ra
	nop

	.globl timerFirst
timerFirst:
	LA $t0, hitsFirst
	lw $t1, 0($t0)
	nop
	addiu $t1, $t1, 1
	sw $t1, 0($t0)
	LA $t0, lastArgument
	sw $a0, 0($t0)
	jr $ra
	nop

	.globl timerSecond
timerSecond:
	LA $t0, hitsSecond
	lw $t1, 0($t0)
	nop
	addiu $t1, $t1, 1
	sw $t1, 0($t0)
	LA $t0, lastArgument
	sw $a0, 0($t0)
	jr $ra
	nop

#---------------------------------------------------------------------------
# A division whose results are read after a timer handler multiplied.
	.globl mainMultiplyState
mainMultiplyState:
	move $s7, $ra
	ori $a0, $0, 2
	move $a1, $0
	LA $a2, timerMultiply
	jal timrman_SetTimerCallback
	move $a3, $0
	ori $t0, $0, 100
	ori $t1, $0, 7
	div $0, $t0, $t1
multiplyWait:
	LA $t2, hitsFirst
	lw $t2, 0($t2)
	nop
	beq $t2, $0, multiplyWait
	nop
	mflo $t3
	mfhi $t4
	LOG $t3
	LOG $t4
	DONE
	move $ra, $s7
	jr $ra
	nop

	.globl timerMultiply
timerMultiply:
	LI $t0, 0x12345
	LI $t1, 0x6789
	mult $t0, $t1
	LA $t0, hitsFirst
	lw $t1, 0($t0)
	nop
	addiu $t1, $t1, 1
	sw $t1, 0($t0)
	jr $ra
	nop

#---------------------------------------------------------------------------
# StartThread on the running thread itself.
	.globl mainStartStarted
mainStartStarted:
	move $s7, $ra
	jal thbase_GetThreadId
	nop
	move $a0, $v0
	jal thbase_StartThread
	move $a1, $0
	DONE
	move $ra, $s7
	jr $ra
	nop

#---------------------------------------------------------------------------
# Import tables.
	IMPORT_TABLE "thbase"
	IMPORT_STUB thbase_CreateThread, 4
	IMPORT_STUB thbase_StartThread, 6
	IMPORT_STUB thbase_GetThreadId, 20
	IMPORT_STUB thbase_DelayThread, 33
	IMPORT_STUB thbase_GetSystemTime, 34
	IMPORT_END

	IMPORT_TABLE "thsemap"
	IMPORT_STUB thsemap_CreateSemaphore, 4
	IMPORT_STUB thsemap_SignalSemaphore, 6
	IMPORT_STUB thsemap_WaitSemaphore, 8
	IMPORT_STUB thsemap_unknown, 99
	IMPORT_END

	IMPORT_TABLE "stdio"
	IMPORT_STUB stdio_printf, 4
	IMPORT_END

	IMPORT_TABLE "sysclib"
	IMPORT_STUB sysclib_memcpy, 12
	IMPORT_STUB sysclib_strcmp, 22
	IMPORT_STUB sysclib_unknown, 99
	IMPORT_END

	IMPORT_TABLE "timrman"
	IMPORT_STUB timrman_AllocHardTimer, 4
	IMPORT_STUB timrman_SetTimerCallback, 20
	IMPORT_END

	IMPORT_TABLE "nolib"
	IMPORT_STUB nolib_call, 4
	IMPORT_END

	.data
	.balign 4
# CreateThread parameter blocks: attributes, option, entry, stack size,
# priority.
paramsSeven:	.word 0, 0, threadSeven, 0x800, 7
paramsEight:	.word 0, 0, threadEight, 0x800, 8
paramsWaiterX:	.word 0, 0, waiterX, 0x800, 10
paramsWaiterY:	.word 0, 0, waiterY, 0x800, 10
# CreateSemaphore: attributes, option, initial count, maximum.
paramsSemaphore:	.word 0, 0, 0, 1
semaphoreId:	.word 0
	.globl hitsFirst
hitsFirst:	.word 0
	.globl hitsSecond
hitsSecond:	.word 0
lastArgument:	.word 0
	.globl timeBefore
timeBefore:	.word 0, 0
	.globl timeAfter
timeAfter:	.word 0, 0
	.globl copyTarget
copyTarget:	.word 0
formatHex8:	.asciz "[%.8x]\n"
formatHex:	.asciz "[%x]\n"
formatDecimal:	.asciz "[%5d]\n"
formatString:	.asciz "[%s]\n"
formatCut:	.asciz "end%.5"
textAbc:	.asciz "abc"
textA:	.asciz "a"
textB:	.asciz "b"
	.balign 4
	.globl done
done:	.word 0
	.globl logCount
logCount:	.word 0
	.globl log
log:	.space 256
