/* fileio calls back to back, for the benchmarks; the word at 0x00180040
   (written by the host before the program runs) picks the loop:
     0  seeks of "host:loop.bin" (one round trip each)
     1  64 KiB writes to "host:loop.bin", back to its start every 16
     2  64 KiB reads of "cdrom0:\DATA\BIG.BIN", back to its start at its end
   0x00180020 counts the calls, 0x00180024 the bytes moved. */
#include "../../tests/ps2/programs/SifClient.h"

#define RESULTS ((volatile unsigned int*)0x00180000)
#define CHUNK 0x10000
#define BUFFER 0x00400000

static unsigned int g_send[32] __attribute__((aligned(64)));
static unsigned int g_answer[4] __attribute__((aligned(64)));
static struct SIF_CLIENT g_client;

static int Call(unsigned int method, unsigned int a, unsigned int b, unsigned int c)
{
	g_send[0] = a;
	g_send[1] = b;
	g_send[2] = c;
	SifCallRpc(&g_client, method, g_send, sizeof(g_send), g_answer, 4);
	return (int)g_answer[0];
}

static int Open(unsigned int flags, const char* path)
{
	char* target = (char*)&g_send[1];
	g_send[0] = flags;
	while((*target++ = *path++) != 0)
	{
	}
	SifCallRpc(&g_client, 0, g_send, sizeof(g_send), g_answer, 4);
	return (int)g_answer[0];
}

void Main(void)
{
	unsigned int loop = RESULTS[16];
	SifInit();
	SifBindRpc(&g_client, 0x80000001);
	int handle = (loop == 2) ? Open(1, "cdrom0:\\DATA\\BIG.BIN;1") : Open(0x203, "host:loop.bin");
	RESULTS[10] = handle;
	RESULTS[9] = 0;
	unsigned int calls = 0;
	for(;;)
	{
		int result = 0;
		if(loop == 0)
		{
			result = Call(4, handle, 0, 0);
		}
		else if(loop == 1)
		{
			result = Call(3, handle, BUFFER, CHUNK);
			if((calls & 15) == 15)
			{
				Call(4, handle, 0, 0);
			}
		}
		else
		{
			result = Call(2, handle, BUFFER, CHUNK);
			if(result < CHUNK)
			{
				Call(4, handle, 0, 0);
			}
		}
		calls++;
		RESULTS[8] = calls;
		if(loop != 0 && result > 0)
		{
			RESULTS[9] += result;
		}
	}
}

KERNEL_START(Main)
