/* Watches cross in the pad's live record and says what it sees on the
   IOP's standard output (fileio, server 0x80000001, method 3 on handle 1):
   the pad library's start as in tests/ps2/programs/PadLibrary.c (bind
   0x80000100, command 16 for the longer records, command 1 on port 0,
   slot 0 with a 64-byte-aligned area of two), then the button word of the
   live record set to all released. Lines: "ready", then "cross down" once
   bit 0x40 of the live record's byte 3 is clear and "cross up" once it is
   set again. */
#include "../../ps2/programs/SifClient.h"

static unsigned char g_padArea[256] __attribute__((aligned(64)));
static unsigned int g_request[32] __attribute__((aligned(64)));
static unsigned int g_answer[32] __attribute__((aligned(64)));
static char g_line[16] __attribute__((aligned(64)));

static struct SIF_CLIENT g_pad;
static struct SIF_CLIENT g_fileIo;

static void Say(const char* text)
{
	unsigned int size = 0;
	while((g_line[size] = text[size]) != 0)
	{
		size++;
	}
	g_request[0] = 1;
	g_request[1] = (unsigned int)g_line;
	g_request[2] = size;
	SifCallRpc(&g_fileIo, 3, g_request, sizeof(g_request), g_answer, 4);
}

void Main(void)
{
	volatile unsigned char* live = g_padArea + 128;
	SifInit();
	SifBindRpc(&g_fileIo, 0x80000001);
	SifBindRpc(&g_pad, 0x80000100);
	g_request[0] = 16;
	SifCallRpc(&g_pad, 1, g_request, sizeof(g_request), g_answer, sizeof(g_answer));
	g_request[0] = 1;
	g_request[1] = 0;
	g_request[2] = 0;
	g_request[4] = (unsigned int)g_padArea;
	SifCallRpc(&g_pad, 1, g_request, sizeof(g_request), g_answer, sizeof(g_answer));
	live[2] = 0xFF;
	live[3] = 0xFF;
	Say("ready\n");
	while((live[3] & 0x40) != 0)
	{
	}
	Say("cross down\n");
	while((live[3] & 0x40) == 0)
	{
	}
	Say("cross up\n");
	for(;;)
	{
	}
}

KERNEL_START(Main)
