/* Kernel call loops for the machine benchmarks. The word at 0x00180000
   picks the loop before the program starts:
     1: GetThreadId, again and again; 0x00180004 counts the calls.
     2: two threads of equal priority pass two semaphores back and forth;
        0x00180004 counts the rounds of both.
     3: a handler on the vertical-blank start line, enabled, and the main
        thread asleep: the idle thread runs, so every pass is a vertical-blank
        edge; 0x00180004 counts the handler's runs.
     4: the same with the line left masked: no handler runs. */
#include "../../tests/ps2/programs/KernelCalls.h"

#define RESULTS ((volatile unsigned int*)0x00180000)

static unsigned char g_stack[0x1000] __attribute__((aligned(16)));
static int g_ping;
static int g_pong;

static void Partner(void* argument)
{
	(void)argument;
	for(;;)
	{
		WaitSema(g_ping);
		RESULTS[1]++;
		SignalSema(g_pong);
	}
}

static int CountBlank(int line)
{
	(void)line;
	RESULTS[1]++;
	return 0;
}

void Main(void)
{
	if(RESULTS[0] == 3 || RESULTS[0] == 4)
	{
		AddIntcHandler(2, CountBlank);
		if(RESULTS[0] == 3)
		{
			EnableIntc(2);
		}
		EnableInterrupts();
		for(;;)
		{
			SleepThread();
		}
	}
	if(RESULTS[0] == 1)
	{
		for(;;)
		{
			GetThreadId();
			RESULTS[1]++;
		}
	}
	struct SEMAPHORE_PARAMETERS semaphore = {0};
	semaphore.maxCount = 1;
	g_ping = CreateSema(&semaphore);
	g_pong = CreateSema(&semaphore);
	struct THREAD_PARAMETERS parameters = {0};
	parameters.entry = Partner;
	parameters.stack = g_stack;
	parameters.stackSize = sizeof(g_stack);
	parameters.priority = 0;
	StartThread(CreateThread(&parameters), 0);
	for(;;)
	{
		SignalSema(g_ping);
		WaitSema(g_pong);
		RESULTS[1]++;
	}
}

KERNEL_START(Main)
