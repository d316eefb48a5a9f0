/* Disc sector 16 read through cdvdfsv's ncmd server (0x80000595): into EE
   RAM at 0x00300000 (method 1), then into IOP RAM at 0x00180000 (method 13).
   Results (words):
     0x00180000: 1 when done
     0x00180004: SifCallRpc's results of the two reads */
#include "SifClient.h"

#define RESULTS ((volatile unsigned int*)0x00180000)

static unsigned int g_send[8] __attribute__((aligned(64)));
static unsigned int g_answer[4] __attribute__((aligned(64)));
static struct SIF_CLIENT g_client;

static int Read(unsigned int method, unsigned int buffer)
{
	g_send[0] = 16; /* sector */
	g_send[1] = 1;  /* count */
	g_send[2] = buffer;
	return SifCallRpc(&g_client, method, g_send, sizeof(g_send), g_answer, 16);
}

void Main(void)
{
	SifInit();
	SifBindRpc(&g_client, 0x80000595);
	RESULTS[1] = Read(1, 0x00300000);
	RESULTS[2] = Read(13, 0x00180000);
	RESULTS[0] = 1;
	for(;;)
	{
	}
}

KERNEL_START(Main)
