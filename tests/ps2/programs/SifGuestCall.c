/* Binds server 0x1234, which an IOP program registers through sifcmd (the
   bind waits for it), and calls method 5 with {40, 2}: the IOP's server
   thread answers {42, 5, 8}. Then method 6 with {7, 8}, for which the server
   waits for the host's word: {15, 6, 8}.
   Results (words):
     0x00180000: 1 when done
     0x00180004: the bind's server data address
     0x00180008: the answer (3 words) and SifCallRpc's result
     0x00180018: the second answer (3 words), SifCallRpc's result, and 1 when
                 it is in */
#include "SifClient.h"

#define RESULTS ((volatile unsigned int*)0x00180000)

static unsigned int g_send[2] __attribute__((aligned(64))) = {40, 2};
static unsigned int g_answer[4] __attribute__((aligned(64)));

void Main(void)
{
	struct SIF_CLIENT client;
	SifInit();
	SifBindRpc(&client, 0x1234);
	RESULTS[1] = client.serverDataAddr;
	RESULTS[5] = SifCallRpc(&client, 5, g_send, sizeof(g_send), g_answer, 12);
	RESULTS[2] = g_answer[0];
	RESULTS[3] = g_answer[1];
	RESULTS[4] = g_answer[2];
	RESULTS[0] = 1;
	g_send[0] = 7;
	g_send[1] = 8;
	RESULTS[9] = SifCallRpc(&client, 6, g_send, sizeof(g_send), g_answer, 12);
	RESULTS[6] = g_answer[0];
	RESULTS[7] = g_answer[1];
	RESULTS[8] = g_answer[2];
	RESULTS[10] = 1;
	for(;;)
	{
	}
}

KERNEL_START(Main)
