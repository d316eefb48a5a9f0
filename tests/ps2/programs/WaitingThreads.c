/* Two workers of priority 1 wait on one semaphore while the main thread
   (priority 2) runs a long loop over many passes; then it signals twice and
   each signal runs one worker to its end.
   Results (words):
     0x00180000: 1 when the main thread is done
     0x00180004: number of log entries
     0x00180008: the log: each worker's number when it ends
     0x00180020: the main loop's progress (its count so far)
     0x00180024: the main loop's sum of 0..199999, modulo 2^32
     0x00180028, 0x0018002C: worker 1's and 2's sums of j + n * GetThreadId()
                 for j = 1..100 (n = the worker's number) */
#include "KernelCalls.h"

#define RESULTS ((volatile unsigned int*)0x00180000)

static unsigned char g_stacks[2][0x1000] __attribute__((aligned(16)));
static int g_semaphore;

static void Log(unsigned int value)
{
	unsigned int count = RESULTS[1];
	RESULTS[2 + count] = value;
	RESULTS[1] = count + 1;
}

static void Worker(void* argument)
{
	unsigned int number = (unsigned int)argument;
	WaitSema(g_semaphore);
	unsigned int sum = 0;
	for(unsigned int j = 1; j <= 100; j++)
	{
		/* Additions only: no multiply or variable shift is needed. */
		unsigned int id = GetThreadId();
		sum += id + j;
		if(number == 2)
		{
			sum += id;
		}
	}
	RESULTS[9 + number] = sum;
	Log(number);
}

void Main(void)
{
	ChangeThreadPriority(GetThreadId(), 2);
	struct SEMAPHORE_PARAMETERS semaphore = {0};
	semaphore.maxCount = 2;
	g_semaphore = CreateSema(&semaphore);
	for(unsigned int number = 1; number <= 2; number++)
	{
		struct THREAD_PARAMETERS parameters = {0};
		parameters.entry = Worker;
		parameters.stack = g_stacks[number - 1];
		parameters.stackSize = sizeof(g_stacks[number - 1]);
		parameters.priority = 1;
		StartThread(CreateThread(&parameters), number);
	}
	/* Both workers run now, up to their WaitSema. */
	RotateThreadReadyQueue(2);
	unsigned int sum = 0;
	for(unsigned int i = 0; i < 200000; i++)
	{
		sum += i;
		RESULTS[8] = i + 1;
	}
	RESULTS[9] = sum;
	SignalSema(g_semaphore);
	SignalSema(g_semaphore);
	RESULTS[0] = 1;
	for(;;)
	{
		SleepThread();
	}
}

KERNEL_START(Main)
