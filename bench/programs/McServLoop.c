/* mcserv transfers back to back on memory card 0, for the benchmarks; the
   words at 0x00180040 and 0x00180044 (written by the host before the
   program runs) pick the loop and the size of each transfer:
     0  writes to "/LOOP/DATA", back to its start at every MiB
     1  reads of "/LOOP/DATA" (1 MiB written first), back to its start at
        its end
   0x00180020 counts the calls, 0x00180024 the bytes moved, 0x00180028
   holds the handle. */
#include "../../tests/ps2/programs/SifClient.h"

#define RESULTS ((volatile unsigned int*)0x00180000)
#define BUFFER 0x00400000
#define FILE_SIZE 0x100000
#define REQUEST_SIZE 128

static unsigned int g_send[REQUEST_SIZE / 4] __attribute__((aligned(64)));
static unsigned int g_answer[4] __attribute__((aligned(64)));
static struct SIF_CLIENT g_client;

static int Call(unsigned int method)
{
	SifCallRpc(&g_client, method, g_send, REQUEST_SIZE, g_answer, 16);
	return (int)g_answer[0];
}

static void ClearRequest(void)
{
	for(unsigned int i = 0; i < REQUEST_SIZE / 4; i++)
	{
		g_send[i] = 0;
	}
}

static int Open(unsigned int flags, const char* path)
{
	char* target = (char*)g_send + 20;
	ClearRequest();
	g_send[2] = flags;
	while((*target++ = *path++) != 0)
	{
	}
	return Call(2);
}

static int Transfer(unsigned int method, int handle, unsigned int size)
{
	ClearRequest();
	g_send[0] = handle;
	g_send[3] = size;
	g_send[6] = BUFFER;
	return Call(method);
}

static void Rewind(int handle)
{
	ClearRequest();
	g_send[0] = handle;
	Call(4);
}

void Main(void)
{
	unsigned int loop = RESULTS[16];
	unsigned int size = RESULTS[17];
	SifInit();
	SifBindRpc(&g_client, 0x80000400);
	Open(0x40, "/LOOP");
	int handle = Open(0x202, "/LOOP/DATA");
	if(loop == 1)
	{
		for(unsigned int written = 0; written < FILE_SIZE; written += size)
		{
			Transfer(6, handle, size);
		}
		ClearRequest();
		g_send[0] = handle;
		Call(3);
		handle = Open(1, "/LOOP/DATA");
	}
	RESULTS[10] = handle;
	RESULTS[9] = 0;
	unsigned int calls = 0;
	unsigned int position = 0;
	for(;;)
	{
		int result = Transfer((loop == 0) ? 6 : 5, handle, size);
		position += size;
		if(result < (int)size || position >= FILE_SIZE)
		{
			Rewind(handle);
			position = 0;
		}
		calls++;
		RESULTS[8] = calls;
		if(result > 0)
		{
			RESULTS[9] += result;
		}
	}
}

KERNEL_START(Main)
