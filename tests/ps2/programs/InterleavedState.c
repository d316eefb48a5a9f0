/* Two workers of equal priority leave a division's results in HI/LO and
   HI1/LO1, twelve floats in f20-f31 and FCR31's condition bit, then yield
   and spin long enough for the vertical-blank handler (which divides and
   multiplies, writing HI/LO) and the scheduler to come between; only after
   that do they read them back. Six rounds each.
   Results (words):
     0x00180000: 1 when both workers are done
     0x00180004: the handler's dispatches while a worker had results pending
     0x00180008: worker 1's and 2's counts of rounds whose read-back differed
                 from what the worker left
     0x00180010: worker 1's last read-back: LO, HI, LO1, HI1, condition bit,
                 f20-f31 (17 words); at 0x00180060 worker 2's
     0x001800C4, 0x001800C8: 1 when worker 1, 2 ended */
#include "KernelCalls.h"

#define RESULTS ((volatile unsigned int*)0x00180000)
#define ROUNDS 6

static unsigned char g_stacks[2][0x1000] __attribute__((aligned(16)));
static volatile unsigned int g_pending;
static volatile int g_handlerWork = 1000;
static volatile int g_handlerFactor = 5;

struct OPERANDS
{
	int dividend;
	int divisor;
	int dividend1;
	int divisor1;
	unsigned int fcr31;
	/* What the worker must read back: LO, HI, LO1, HI1, condition bit. */
	unsigned int expected[5];
};

static const struct OPERANDS g_operands[2] = {
    {1000, 7, -100, 9, 0x00800000, {142, 6, 0xFFFFFFF5, 0xFFFFFFFF, 1}},
    {12345, 100, 77, -5, 0, {123, 45, 0xFFFFFFF1, 2, 0}},
};

static int Handler(int line)
{
	(void)line;
	if(g_pending != 0)
	{
		RESULTS[1]++;
	}
	/* HI/LO of whatever ran are overwritten here. */
	int value = g_handlerWork;
	g_handlerWork = value / 3 + value * g_handlerFactor;
	return 0;
}

static void Spin(unsigned int priority)
{
	RotateThreadReadyQueue(priority);
	for(volatile unsigned int i = 0; i < 20000; i++)
	{
	}
}

static void Worker(void* argument)
{
	unsigned int number = (unsigned int)argument;
	const struct OPERANDS* operands = &g_operands[number - 1];
	volatile unsigned int* readBack = &RESULTS[4 + 20 * (number - 1)];
	unsigned int mismatches = 0;
	for(unsigned int round = 0; round < ROUNDS; round++)
	{
		unsigned int base = 16 * number + round;
		__asm__ volatile(".set push\n.set noreorder\n"
		                 "div $0, %0, %1\n"
		                 "div1 $0, %2, %3\n"
		                 "ctc1 %4, $31\n"
		                 "li $8, 1\n"
		                 "mtc1 $8, $f1\n"
		                 "cvt.s.w $f1, $f1\n"
		                 "mtc1 %5, $f20\n"
		                 "cvt.s.w $f20, $f20\n"
		                 "add.s $f21, $f20, $f1\n"
		                 "add.s $f22, $f21, $f1\n"
		                 "add.s $f23, $f22, $f1\n"
		                 "add.s $f24, $f23, $f1\n"
		                 "add.s $f25, $f24, $f1\n"
		                 "add.s $f26, $f25, $f1\n"
		                 "add.s $f27, $f26, $f1\n"
		                 "add.s $f28, $f27, $f1\n"
		                 "add.s $f29, $f28, $f1\n"
		                 "add.s $f30, $f29, $f1\n"
		                 "add.s $f31, $f30, $f1\n"
		                 ".set pop\n"
		                 :
		                 : "r"(operands->dividend), "r"(operands->divisor), "r"(operands->dividend1),
		                   "r"(operands->divisor1), "r"(operands->fcr31), "r"(base)
		                 : "$8", "$f1", "memory");
		g_pending |= number;
		Spin(1);
		__asm__ volatile("add.s $f20, $f20, $f20\n"
		                 "add.s $f21, $f21, $f21\n"
		                 "add.s $f22, $f22, $f22\n"
		                 "add.s $f23, $f23, $f23\n"
		                 "add.s $f24, $f24, $f24\n"
		                 "add.s $f25, $f25, $f25\n"
		                 "add.s $f26, $f26, $f26\n"
		                 "add.s $f27, $f27, $f27\n"
		                 "add.s $f28, $f28, $f28\n"
		                 "add.s $f29, $f29, $f29\n"
		                 "add.s $f30, $f30, $f30\n"
		                 "add.s $f31, $f31, $f31\n" ::
		                     : "memory");
		Spin(1);
		unsigned int words[17];
		__asm__ volatile(".set push\n.set noreorder\n"
		                 "mflo $8\n"
		                 "sw $8, 0(%0)\n"
		                 "mfhi $8\n"
		                 "sw $8, 4(%0)\n"
		                 "mflo1 $8\n"
		                 "sw $8, 8(%0)\n"
		                 "mfhi1 $8\n"
		                 "sw $8, 12(%0)\n"
		                 "li $8, 0\n"
		                 "bc1f 1f\n"
		                 "nop\n"
		                 "li $8, 1\n"
		                 "1: sw $8, 16(%0)\n"
		                 "swc1 $f20, 20(%0)\n"
		                 "swc1 $f21, 24(%0)\n"
		                 "swc1 $f22, 28(%0)\n"
		                 "swc1 $f23, 32(%0)\n"
		                 "swc1 $f24, 36(%0)\n"
		                 "swc1 $f25, 40(%0)\n"
		                 "swc1 $f26, 44(%0)\n"
		                 "swc1 $f27, 48(%0)\n"
		                 "swc1 $f28, 52(%0)\n"
		                 "swc1 $f29, 56(%0)\n"
		                 "swc1 $f30, 60(%0)\n"
		                 "swc1 $f31, 64(%0)\n"
		                 ".set pop\n"
		                 :
		                 : "r"(words)
		                 : "$8", "memory");
		g_pending &= ~number;
		unsigned int bad = 0;
		for(unsigned int i = 0; i < 5; i++)
		{
			bad |= words[i] ^ operands->expected[i];
		}
		/* 2 * (base + i) as a float: integer values, exact. */
		for(unsigned int i = 0; i < 12; i++)
		{
			float expected = (float)(int)(2 * (base + i));
			unsigned int expectedWord;
			__builtin_memcpy(&expectedWord, &expected, 4);
			bad |= words[5 + i] ^ expectedWord;
		}
		mismatches += (bad != 0) ? 1 : 0;
		RESULTS[2 + number - 1] = mismatches;
		for(unsigned int i = 0; i < 17; i++)
		{
			readBack[i] = words[i];
		}
	}
	RESULTS[48 + number] = 1;
}

void Main(void)
{
	ChangeThreadPriority(GetThreadId(), 2);
	AddIntcHandler(2, Handler);
	EnableIntc(2);
	EnableInterrupts();
	for(unsigned int number = 1; number <= 2; number++)
	{
		struct THREAD_PARAMETERS parameters = {0};
		parameters.entry = Worker;
		parameters.stack = g_stacks[number - 1];
		parameters.stackSize = sizeof(g_stacks[number - 1]);
		parameters.priority = 1;
		StartThread(CreateThread(&parameters), number);
	}
	/* StartThread doesn't reschedule; this does, and the workers run until
	   both have ended. */
	RotateThreadReadyQueue(2);
	RESULTS[0] = 1;
	for(;;)
	{
		SleepThread();
	}
}

KERNEL_START(Main)
