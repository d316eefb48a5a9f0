/* The EE kernel's system calls for freestanding guest programs: number in
   v1, arguments in a0-a3, result in v0. The kernel may switch threads inside
   a call and keeps every other register of the caller. */
#pragma once

/* The block CreateThread takes by address. Callers zero it and then fill in entry, stack,
   stackSize and priority. stack is the lowest address of the area, not its top, and a lower
   priority number runs first: workers at 1 run ahead of a main thread at 2. */
struct THREAD_PARAMETERS
{
	unsigned int status;
	void (*entry)(void*);
	void* stack;
	unsigned int stackSize;
	void* gp;
	unsigned int priority;
};

/* CreateSema reads its settings from this block. With the block zeroed and maxCount set to 1,
   initialCount is 0, so the first WaitSema blocks until a signal comes. */
struct SEMAPHORE_PARAMETERS
{
	int count;
	int maxCount;
	int initialCount;
	int waitThreads;
	unsigned int attributes;
	unsigned int option;
};

static inline int KernelCall(int number, unsigned int a0, unsigned int a1, unsigned int a2, unsigned int a3)
{
	/* The register variables tie each operand to the register the kernel expects; the "r"
	   constraints alone would let the compiler pick others. */
	register int v0 __asm__("$2");
	register int v1 __asm__("$3") = number;
	register unsigned int r4 __asm__("$4") = a0;
	register unsigned int r5 __asm__("$5") = a1;
	register unsigned int r6 __asm__("$6") = a2;
	register unsigned int r7 __asm__("$7") = a3;
	/* Only v0 and memory are declared as changed, so this relies on the kernel keeping the other
	   registers, HI/LO included. The memory clobber makes the compiler store parameter blocks
	   before the call and reload globals after it, since other threads may have run meanwhile. */
	__asm__ volatile("syscall" : "=r"(v0) : "r"(v1), "r"(r4), "r"(r5), "r"(r6), "r"(r7) : "memory");
	return v0;
}

#define AddIntcHandler(line, handler) KernelCall(0x10, (line), (unsigned int)(handler), 0, 0)
#define EnableIntc(line) KernelCall(0x14, (line), 0, 0, 0)
#define CreateThread(parameters) KernelCall(0x20, (unsigned int)(parameters), 0, 0, 0)
/* The argument arrives as the void* parameter of the thread's entry, so a plain number can be
   passed as well as a pointer. */
#define StartThread(id, argument) KernelCall(0x22, (id), (unsigned int)(argument), 0, 0)
#define ChangeThreadPriority(id, priority) KernelCall(0x29, (id), (priority), 0, 0)
#define RotateThreadReadyQueue(priority) KernelCall(0x2B, (priority), 0, 0, 0)
#define GetThreadId() KernelCall(0x2F, 0, 0, 0, 0)
#define SleepThread() KernelCall(0x32, 0, 0, 0, 0)
#define WakeupThread(id) KernelCall(0x33, (id), 0, 0, 0)
#define CreateSema(parameters) KernelCall(0x40, (unsigned int)(parameters), 0, 0, 0)
#define SignalSema(id) KernelCall(0x42, (id), 0, 0, 0)
/* The negative number selects the form for interrupt handlers: -0x43 goes into v1 as 0xFFFFFFBD. */
#define iSignalSema(id) KernelCall(-0x43, (id), 0, 0, 0)
#define WaitSema(id) KernelCall(0x44, (id), 0, 0, 0)
#define PollSema(id) KernelCall(0x45, (id), 0, 0, 0)
#define ReferSemaStatus(id, status) KernelCall(0x48, (id), (unsigned int)(status), 0, 0)
#define iGetThreadId() KernelCall(-0x2F, 0, 0, 0, 0)

#define INTC_STAT ((volatile unsigned int*)0x1000F000)

/* The memory clobber keeps earlier stores ahead of the ei, so a handler that fires at once sees
   the globals set up for it. */
static inline void EnableInterrupts(void)
{
	__asm__ volatile("ei" ::: "memory");
}

/* Doesn't give back the previous state, so pairs don't nest: an inner EnableInterrupts ends the
   outer section too. */
static inline void DisableInterrupts(void)
{
	__asm__ volatile("di" ::: "memory");
}

/* The program's entry: makes the main thread with its stack at the top of
   RAM (InitMainThread gives the stack pointer), then runs the function. */
#define KERNEL_START(function)                                                                                         \
	__asm__(".section .text.start\n"                                                                                   \
	        ".globl _start\n"                                                                                          \
	        "_start:\n"                                                                                                \
	        ".set noreorder\n"                                                                                         \
	        "li $3, 0x3C\n"                                                                                            \
	        "li $5, -1\n"                                                                                              \
	        "li $6, 0x10000\n"                                                                                         \
	        "syscall\n"                                                                                                \
	        "move $29, $2\n"                                                                                           \
	        "jal " #function "\n"                                                                                      \
	        "nop\n"                                                                                                    \
	        "1: b 1b\n"                                                                                                \
	        "nop\n"                                                                                                    \
	        ".set reorder\n"                                                                                           \
	        ".text\n");
