/* The start-up sequence of programs built with the open SDK, freestanding:
   SetupThread and the stack it gives, SetupHeap, FlushCache, a copy routine
   installed as system call 0x5A and run through the custom dispatcher to
   put a routine at 0x80076000, which becomes system call 0x5B; a number
   past the table refused; a thread of priority 0 that waits on a semaphore
   once the main thread steps down to 1; EI, then the DI loop on Status's
   EIE bit with sync.p, and a cache instruction.
   Results (words):
     0x00180000: 1 when the main thread is done
     0x00180004: number of log entries
     0x00180008: the log: 'A' after StartThread, 'B' the new thread before
                 WaitSema, 'C' after ChangeThreadPriority, 'D' the new
                 thread when WaitSema answered the semaphore's id, 'E' after
                 SignalSema
     0x00180040: SetupThread's stack, SetupHeap's heap end
     0x00180048: SetSyscall's answers for 0x5A, 0x5B, 0xFC
     0x00180054: 0x5A's and 0x5B's answers, then the word the copied
                 routine wrote
     0x00180064: Status after the DI loop */
#include "KernelCalls.h"

#define RESULTS ((volatile unsigned int*)0x00180000)
#define COPY_TARGET 0x80076000

/* A call the program installed runs its own code as a function, which may
   change every register a function may. */
static inline int CustomCall(int number, unsigned int a0, unsigned int a1, unsigned int a2)
{
	register int v0 __asm__("$2");
	register int v1 __asm__("$3") = number;
	register unsigned int r4 __asm__("$4") = a0;
	register unsigned int r5 __asm__("$5") = a1;
	register unsigned int r6 __asm__("$6") = a2;
	__asm__ volatile("syscall"
	                 : "=r"(v0), "+r"(v1), "+r"(r4), "+r"(r5), "+r"(r6)
	                 :
	                 : "$1", "$7", "$8", "$9", "$10", "$11", "$12", "$13", "$14", "$15", "$24", "$25", "hi", "lo",
	                   "memory");
	return v0;
}

#define SetSyscall(number, address) KernelCall(0x74, (number), (unsigned int)(address), 0, 0)
#define FlushCache(mode) KernelCall(0x64, (mode), 0, 0, 0)

__asm__(".section .text.start\n"
        ".globl _start\n"
        "_start:\n"
        ".set push\n"
        ".set noreorder\n"
        "lui $8, 0x0018\n"
        "li $3, 0x3C\n"
        "move $4, $0\n"
        "li $5, -1\n"
        "li $6, 0x10000\n"
        "move $7, $0\n"
        "syscall\n"
        "move $29, $2\n"
        "sw $2, 0x40($8)\n"
        "li $3, 0x3D\n"
        "lui $4, 0x0014\n"
        "li $5, -1\n"
        "syscall\n"
        "lui $8, 0x0018\n"
        "sw $2, 0x44($8)\n"
        "li $3, 0x64\n"
        "move $4, $0\n"
        "syscall\n"
        "jal Main\n"
        "nop\n"
        "1: b 1b\n"
        "nop\n"
        /* Copied to COPY_TARGET and run from there as system call 0x5B. */
        ".globl g_copiedBegin\n"
        ".globl g_copiedEnd\n"
        "g_copiedBegin:\n"
        "lui $8, 0x0018\n"
        "li $9, 0x5B5B\n"
        "sw $9, 0x5C($8)\n"
        "jr $31\n"
        "li $2, 0x1234\n"
        "g_copiedEnd:\n"
        ".set pop\n"
        ".text\n");

extern const unsigned int g_copiedBegin[];
extern const unsigned int g_copiedEnd[];

static unsigned char g_stack[0x1000] __attribute__((aligned(16)));
static int g_semaphore;

static void Log(unsigned int value)
{
	unsigned int count = RESULTS[1];
	RESULTS[2 + count] = value;
	RESULTS[1] = count + 1;
}

/* System call 0x5A: copies words, run by the kernel's custom dispatcher. */
static int CopyWords(volatile unsigned int* destination, const volatile unsigned int* source, unsigned int count)
{
	for(unsigned int i = 0; i < count; i++)
	{
		destination[i] = source[i];
	}
	return (int)count;
}

static void Waiter(void* argument)
{
	(void)argument;
	Log('B');
	if(WaitSema(g_semaphore) == g_semaphore)
	{
		Log('D');
	}
}

void Main(void)
{
	RESULTS[18] = SetSyscall(0x5A, CopyWords);
	RESULTS[21] = CustomCall(0x5A, COPY_TARGET, (unsigned int)g_copiedBegin, g_copiedEnd - g_copiedBegin);
	FlushCache(0);
	RESULTS[19] = SetSyscall(0x5B, COPY_TARGET);
	RESULTS[22] = CustomCall(0x5B, 0, 0, 0);
	RESULTS[20] = SetSyscall(0xFC, CopyWords);

	struct SEMAPHORE_PARAMETERS semaphore = {0};
	semaphore.maxCount = 1;
	g_semaphore = CreateSema(&semaphore);
	struct THREAD_PARAMETERS parameters = {0};
	parameters.entry = Waiter;
	parameters.stack = g_stack;
	parameters.stackSize = sizeof(g_stack);
	parameters.priority = 0;
	StartThread(CreateThread(&parameters), 0);
	Log('A');
	ChangeThreadPriority(GetThreadId(), 1);
	Log('C');

	EnableInterrupts();
	unsigned int status;
	__asm__ volatile(".set push\n"
	                 ".set noreorder\n"
	                 "1: di\n"
	                 "sync.p\n"
	                 "mfc0 %0, $12\n"
	                 "lui $9, 1\n"
	                 "and $9, %0, $9\n"
	                 "bnez $9, 1b\n"
	                 "nop\n"
	                 "cache 0x18, 0($0)\n"
	                 ".set pop\n"
	                 : "=r"(status)
	                 :
	                 : "$9", "memory");
	RESULTS[25] = status;

	SignalSema(g_semaphore);
	Log('E');
	RESULTS[0] = 1;
	for(;;)
	{
		SleepThread();
	}
}
