/* The main thread waits on a semaphore of count 0; the idle thread runs
   until a vertical-blank start's handler signals the semaphore from the
   interrupt (iSignalSema), and the idle loop's reschedule call runs the main
   thread again. Three rounds.
   Results (words):
     0x00180000: 1 when the main thread is done
     0x00180004: number of log entries
     0x00180008: the log: 0x100 + n before the main thread's wait n, 0x300 +
                 the interrupted thread's id when the handler signals,
                 0x200 + n when WaitSema answered the semaphore's id (0xBAD
                 for anything else)
     0x00180080: the main thread's id */
#include "KernelCalls.h"

#define RESULTS ((volatile unsigned int*)0x00180000)

static int g_semaphore;
static volatile unsigned int g_waiting;

static void Log(unsigned int value)
{
	unsigned int count = RESULTS[1];
	RESULTS[2 + count] = value;
	RESULTS[1] = count + 1;
}

static int Handler(int line)
{
	(void)line;
	if(g_waiting != 0)
	{
		g_waiting = 0;
		Log(0x300 + iGetThreadId());
		iSignalSema(g_semaphore);
	}
	return 0;
}

void Main(void)
{
	RESULTS[32] = GetThreadId();
	struct SEMAPHORE_PARAMETERS semaphore = {0};
	semaphore.maxCount = 1;
	g_semaphore = CreateSema(&semaphore);
	AddIntcHandler(2, Handler);
	EnableIntc(2);
	EnableInterrupts();
	for(unsigned int round = 0; round < 3; round++)
	{
		Log(0x100 + round);
		g_waiting = 1;
		int result = WaitSema(g_semaphore);
		Log((result == g_semaphore) ? (0x200 + round) : 0xBAD);
	}
	RESULTS[0] = 1;
	for(;;)
	{
		SleepThread();
	}
}

KERNEL_START(Main)
