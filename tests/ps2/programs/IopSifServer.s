# An IOP module's RPC server 0x1234 served through sifcmd: the thread files
# itself as the queue's server, registers the server and waits in the RPC
# loop. The server function answers {word 0 + word 1 of the arguments,
# method, argument size}; for method 6 it first waits for `go`.
	.include "../../iop/programs/IopImports.inc"
	.text

	.globl iopServerMain
iopServerMain:
	addiu $sp, $sp, -32
	jal thbase_GetThreadId
	nop
	LA $a0, queue
	jal sifcmd_SifSetRpcQueue
	move $a1, $v0
	LA $a0, server
	LI $a1, 0x1234
	LA $a2, serverFunction
	LA $a3, buffer
	sw $0, 16($sp)
	sw $0, 20($sp)
	LA $t0, queue
	sw $t0, 24($sp)
	jal sifcmd_SifRegisterRpc
	nop
	DONE
	LA $a0, queue
	jal sifcmd_SifRpcLoop
	nop
idle:
	b idle
	nop

	.globl serverFunction
serverFunction:
	LA $t8, calls
	lw $t9, 0($t8)
	nop
	addiu $t9, $t9, 1
	sw $t9, 0($t8)
	ori $t0, $0, 6
	bne $a0, $t0, answer
	nop
waitGo:
	LA $t0, go
	lw $t0, 0($t0)
	nop
	beq $t0, $0, waitGo
	nop
answer:
	lw $t0, 0($a1)
	lw $t1, 4($a1)
	nop
	addu $t2, $t0, $t1
	LA $v0, reply
	sw $t2, 0($v0)
	sw $a0, 4($v0)
	jr $ra
	sw $a2, 8($v0)

	IMPORT_TABLE "thbase"
	IMPORT_STUB thbase_GetThreadId, 20
	IMPORT_END

	IMPORT_TABLE "sifcmd"
	IMPORT_STUB sifcmd_SifRegisterRpc, 17
	IMPORT_STUB sifcmd_SifSetRpcQueue, 19
	IMPORT_STUB sifcmd_SifRpcLoop, 22
	IMPORT_END

	.data
	.balign 16
	.globl server
server:	.space 64
	.globl queue
queue:	.space 32
buffer:	.space 64
	.globl reply
reply:	.space 16
	.globl calls
calls:	.word 0
	.globl done
done:	.word 0
	.globl go
go:	.word 0
