/* A consumer of higher priority waits on a semaphore; the main thread
   signals it three times, and each signal hands the processor over at once.
   Results (words):
     0x00180000: 1 when the main thread is done
     0x00180004: number of log entries
     0x00180008: the log: 0x100 + n before the main thread's signal n,
                 0x200 + n when the consumer got its n-th count (0xBAD when
                 WaitSema answered anything but the semaphore's id), then
                 PollSema's answer on the empty semaphore and its status
                 words: count, maximum, waiting threads */
#include "KernelCalls.h"

#define RESULTS ((volatile unsigned int*)0x00180000)

static unsigned char g_stack[0x1000] __attribute__((aligned(16)));
static int g_semaphore;

static void Log(unsigned int value)
{
	unsigned int count = RESULTS[1];
	RESULTS[2 + count] = value;
	RESULTS[1] = count + 1;
}

static void Consumer(void* argument)
{
	(void)argument;
	for(unsigned int round = 0;; round++)
	{
		int result = WaitSema(g_semaphore);
		Log((result == g_semaphore) ? (0x200 + round) : 0xBAD);
	}
}

void Main(void)
{
	ChangeThreadPriority(GetThreadId(), 2);
	struct SEMAPHORE_PARAMETERS semaphore = {0};
	semaphore.maxCount = 10;
	g_semaphore = CreateSema(&semaphore);

	struct THREAD_PARAMETERS parameters = {0};
	parameters.entry = Consumer;
	parameters.stack = g_stack;
	parameters.stackSize = sizeof(g_stack);
	parameters.priority = 1;
	StartThread(CreateThread(&parameters), 0);

	for(unsigned int round = 0; round < 3; round++)
	{
		Log(0x100 + round);
		SignalSema(g_semaphore);
	}
	Log(PollSema(g_semaphore));
	struct SEMAPHORE_PARAMETERS status = {-1, -1, -1, -1, 0, 0};
	ReferSemaStatus(g_semaphore, &status);
	Log(status.count);
	Log(status.maxCount);
	Log(status.waitThreads);
	RESULTS[0] = 1;
	for(;;)
	{
		SleepThread();
	}
}

KERNEL_START(Main)
