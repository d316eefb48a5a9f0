/* A handler on the vertical-blank start line counts the blanks with
   interrupts enabled. The main thread waits for a start by polling (lines
   masked), acknowledges both vertical-blank lines, then adds the handler,
   enables its line and interrupts: an end comes first, then the start that
   the handler sees. Line 3 stays masked and unacknowledged.
   Results (words):
     0x00180000: 1 when the handler ran four times (interrupts off again)
     0x00180004: number of log entries
     0x00180008: the log, for each dispatch: the count after it, INTC_STAT's
                 vertical-blank bits (mask 0xC) at the handler's entry, the
                 handler's gp
     0x00180080: the handler's address and AddIntcHandler's answer
     0x00180088: 1 once the handler is enabled */
#include "KernelCalls.h"

#define RESULTS ((volatile unsigned int*)0x00180000)
#define HANDLER_GP 0x00123450
#define DISPATCHES 4

static void Log(unsigned int value)
{
	unsigned int count = RESULTS[1];
	RESULTS[2 + count] = value;
	RESULTS[1] = count + 1;
}

static volatile unsigned int g_count;

static int Handler(int line)
{
	(void)line;
	unsigned int status = *INTC_STAT & 0xC;
	unsigned int gp;
	__asm__ volatile("move %0, $gp" : "=r"(gp));
	g_count++;
	if(g_count <= DISPATCHES)
	{
		Log(g_count);
		Log(status);
		Log(gp);
	}
	return 0;
}

void Main(void)
{
	while((*INTC_STAT & 0x4) == 0)
	{
	}
	*INTC_STAT = 0xC;
	/* The kernel files the caller's gp with the handler. */
	__asm__ volatile("li $gp, %0" ::"i"(HANDLER_GP));
	RESULTS[32] = (unsigned int)Handler;
	RESULTS[33] = AddIntcHandler(2, Handler);
	EnableIntc(2);
	EnableInterrupts();
	RESULTS[34] = 1;
	while(g_count < DISPATCHES)
	{
	}
	DisableInterrupts();
	RESULTS[0] = 1;
	for(;;)
	{
	}
}

KERNEL_START(Main)
