/* The pad library's start as an EE program makes it: binds padman's server
   0x80000100, asks for the longer records (command 16), then opens port 0,
   slot 0 on a 64-byte-aligned area of two records (command 1), and waits.
   Results (words):
     0x00180000: 1 when done
     0x00180004: command 16's answer word 3
     0x00180008: command 1's answer word 3
     0x0018000C: the area's address */
#include "SifClient.h"

#define RESULTS ((volatile unsigned int*)0x00180000)

static unsigned char g_padArea[256] __attribute__((aligned(64)));
static unsigned int g_request[32] __attribute__((aligned(64)));
static unsigned int g_answer[32] __attribute__((aligned(64)));

void Main(void)
{
	struct SIF_CLIENT client;
	SifInit();
	SifBindRpc(&client, 0x80000100);
	g_request[0] = 16;
	SifCallRpc(&client, 1, g_request, sizeof(g_request), g_answer, sizeof(g_answer));
	RESULTS[1] = g_answer[3];
	g_request[0] = 1;
	g_request[1] = 0;
	g_request[2] = 0;
	g_request[4] = (unsigned int)g_padArea;
	SifCallRpc(&client, 1, g_request, sizeof(g_request), g_answer, sizeof(g_answer));
	RESULTS[2] = g_answer[3];
	RESULTS[3] = (unsigned int)g_padArea;
	RESULTS[0] = 1;
	for(;;)
	{
	}
}

KERNEL_START(Main)
