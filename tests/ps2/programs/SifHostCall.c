/* Binds server 0x80000123 (a host test server) and calls method 7 with
   four words; the server answers with their sum and their xor.
   Results (words):
     0x00180000: 1 when done
     0x00180004: the bind's server data address, buffer, client buffer
     0x00180010: the call's answer (2 words) and SifCallRpc's result
     0x0018001C: request ends received
     0x00180020: further round trips (it goes on calling, for the benchmark) */
#include "SifClient.h"

#define RESULTS ((volatile unsigned int*)0x00180000)

static unsigned int g_send[4] __attribute__((aligned(64))) = {1, 2, 3, 0x100};
static unsigned int g_answer[4] __attribute__((aligned(64)));

void Main(void)
{
	struct SIF_CLIENT client;
	SifInit();
	SifBindRpc(&client, 0x80000123);
	RESULTS[1] = client.serverDataAddr;
	RESULTS[2] = client.buffer;
	RESULTS[3] = client.clientBuffer;
	RESULTS[6] = SifCallRpc(&client, 7, g_send, sizeof(g_send), g_answer, 8);
	RESULTS[4] = g_answer[0];
	RESULTS[5] = g_answer[1];
	RESULTS[7] = g_sif.received;
	RESULTS[0] = 1;
	for(;;)
	{
		SifCallRpc(&client, 7, g_send, sizeof(g_send), g_answer, 8);
		RESULTS[8]++;
	}
}

KERNEL_START(Main)
