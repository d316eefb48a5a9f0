/* Reads the disc as an EE program's CD library does: binds cdvdfsv's
   servers, finds files with the search server (the path from byte 36 of
   the request; the file's sector and size come back in its words 0 and 1)
   and reads their sectors into its memory with the read server's method 1
   (sector, count, EE buffer, mode). Results (words):
     0x00180000: 1 when done
     0x00180004: the binds, 0 when all went through
     0x00180008: the init server's answer word 3
     0x0018000C: the disc-ready server's answer word 0
     0x00180010: the search for "\SYSTEM.CNF;1", then its sector and size
     0x0018001C: the read of its sector to 0x00200000
     0x00180020: the search for "\DATA\STREAM.BIN;1", then its sector and size
     0x0018002C: the read of its first 10 sectors to 0x00201000
     0x00180030: the search for "\DATA\MISSING.BIN;1", then the request's
                 words 0 and 1
     0x0018003C: streaming: the start at the file's sector 100, then the
                 read of 3 sectors to 0x00206000 and of 1 more to 0x00207800
     0x00180048: a function's answer, run from 0x00208000, then the read of
                 the file's sector 199 over it */
#include "SifClient.h"

#define RESULTS ((volatile unsigned int*)0x00180000)
#define CONFIG_BUFFER 0x00200000
#define FILE_BUFFER 0x00201000
#define STREAM_BUFFER 0x00206000
#define PROBE 0x00208000

#define SEARCH_PATH_OFFSET 36

static unsigned int g_request[80] __attribute__((aligned(64)));
static unsigned int g_answer[8] __attribute__((aligned(64)));

static struct SIF_CLIENT g_init;
static struct SIF_CLIENT g_ncmd;
static struct SIF_CLIENT g_search;
static struct SIF_CLIENT g_diskReady;

static unsigned int Call(struct SIF_CLIENT* client, unsigned int method, unsigned int word)
{
	for(int i = 0; i < 8; i++)
	{
		g_answer[i] = 0xCCCCCCCC;
	}
	SifCallRpc(client, method, g_request, sizeof(g_request), g_answer, sizeof(g_answer));
	return g_answer[word];
}

/* The answer, then the request's words 0 and 1 as the server left them. */
static void Search(const char* path, volatile unsigned int* results)
{
	char* target = (char*)g_request + SEARCH_PATH_OFFSET;
	g_request[0] = 0xEEEEEEEE;
	g_request[1] = 0xEEEEEEEE;
	while((*target++ = *path++) != 0)
	{
	}
	results[0] = Call(&g_search, 0, 0);
	results[1] = g_request[0];
	results[2] = g_request[1];
}

static unsigned int Read(unsigned int sector, unsigned int count, unsigned int buffer)
{
	g_request[0] = sector;
	g_request[1] = count;
	g_request[2] = buffer;
	g_request[3] = 0;
	return Call(&g_ncmd, 1, 0);
}

static unsigned int Stream(unsigned int command, unsigned int sector, unsigned int count, unsigned int buffer)
{
	g_request[0] = sector;
	g_request[1] = count;
	g_request[2] = buffer;
	g_request[3] = command;
	return Call(&g_ncmd, 9, 0);
}

/* Runs a function written at PROBE, so that its code is compiled there. */
static unsigned int RunProbe(void)
{
	volatile unsigned int* probe = (volatile unsigned int*)PROBE;
	probe[0] = 0x03E00008; /* jr ra */
	probe[1] = 0x24020001; /* addiu v0, zero, 1 */
	return ((unsigned int (*)(void))PROBE)();
}

void Main(void)
{
	SifInit();
	RESULTS[1] = SifBindRpc(&g_init, 0x80000592) | SifBindRpc(&g_ncmd, 0x80000595) | SifBindRpc(&g_search, 0x80000597) |
	             SifBindRpc(&g_diskReady, 0x8000059C);
	RESULTS[2] = Call(&g_init, 0, 3);
	RESULTS[3] = Call(&g_diskReady, 0, 0);

	Search("\\SYSTEM.CNF;1", &RESULTS[4]);
	RESULTS[7] = Read(RESULTS[5], 1, CONFIG_BUFFER);
	Search("\\DATA\\STREAM.BIN;1", &RESULTS[8]);
	unsigned int sector = RESULTS[9];
	RESULTS[11] = Read(sector, 10, FILE_BUFFER);
	Search("\\DATA\\MISSING.BIN;1", &RESULTS[12]);

	RESULTS[15] = Stream(1, sector + 100, 0, 0);
	RESULTS[16] = Stream(2, 0, 3, STREAM_BUFFER);
	RESULTS[17] = Stream(2, 0, 1, STREAM_BUFFER + 3 * 2048);
	RESULTS[18] = RunProbe();
	RESULTS[19] = Read(sector + 199, 1, PROBE);
	RESULTS[0] = 1;
	for(;;)
	{
	}
}

KERNEL_START(Main)
