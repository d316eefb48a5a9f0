/* Threads of equal priority take turns; a lower value runs first.
   The main thread starts two workers of priority 10, which log their letter
   three times each, yielding by rotating their priority's ready queue; then
   one of priority 15 and one of priority 5, which log twice each.
   Results (words):
     0x00180000: 1 when the main thread is done
     0x00180004: number of log entries
     0x00180008: the log, one letter a word */
#include "KernelCalls.h"

#define RESULTS ((volatile unsigned int*)0x00180000)

static unsigned char g_stacks[4][0x1000] __attribute__((aligned(16)));

static void Log(unsigned int letter)
{
	unsigned int count = RESULTS[1];
	RESULTS[2 + count] = letter;
	RESULTS[1] = count + 1;
}

struct WORKER
{
	unsigned int letter;
	unsigned int priority;
	unsigned int rounds;
};

static struct WORKER g_workers[4] = {
    {'A', 10, 3},
    {'B', 10, 3},
    {'D', 15, 2},
    {'C', 5, 2},
};

static void Worker(void* argument)
{
	const struct WORKER* worker = argument;
	for(unsigned int round = 0; round < worker->rounds; round++)
	{
		Log(worker->letter);
		RotateThreadReadyQueue(worker->priority);
	}
	/* Returning ends the thread through the kernel's exit stub. */
}

static int StartWorker(unsigned int index)
{
	struct THREAD_PARAMETERS parameters = {0};
	parameters.entry = Worker;
	parameters.stack = g_stacks[index];
	parameters.stackSize = sizeof(g_stacks[index]);
	parameters.priority = g_workers[index].priority;
	int id = CreateThread(&parameters);
	StartThread(id, &g_workers[index]);
	return id;
}

void Main(void)
{
	int self = GetThreadId();
	StartWorker(0);
	StartWorker(1);
	/* Below the workers: they run until both have ended. */
	ChangeThreadPriority(self, 20);
	StartWorker(2);
	StartWorker(3);
	/* Not before the main thread lets go: the one of priority 5 first. */
	RotateThreadReadyQueue(20);
	RESULTS[0] = 1;
	for(;;)
	{
		SleepThread();
	}
}

KERNEL_START(Main)
