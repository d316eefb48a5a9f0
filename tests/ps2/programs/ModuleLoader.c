/* Loads IOP modules the two ways an EE program's library does: by path
   through loadcore's method 0 (the argument length in word 0, the path from
   byte 8, the arguments from byte 260), and from a buffer in its own memory
   that it copies to a block of IOP heap from sysmem (method 1) by SIF1 DMA
   and has loadcore's method 6 start. The test leaves the buffer's image at
   0x00200000 and its size at 0x001FFFF0. Results (words):
     0x00180000: 1 when done
     0x00180004: loadcore's method 255
     0x00180008: "rom0:PADMAN"
     0x0018000C: "host:mods/missing.irx"
     0x00180010: "host:mods/a.irx" with the arguments -v and x
     0x00180014: "host:mods/b.irx" with the same
     0x00180018: the IOP block sysmem gave for the buffer
     0x0018001C: method 6 on that block
     0x00180020: sysmem's free of the block
     0x00180024: the binds, 0 when both went through */
#include "SifClient.h"

#define RESULTS ((volatile unsigned int*)0x00180000)
#define IMAGE 0x00200000
#define IMAGE_SIZE (*(volatile unsigned int*)0x001FFFF0)

#define LOADCORE_PATH_OFFSET 8
#define LOADCORE_ARGS_OFFSET 260

static unsigned int g_request[128] __attribute__((aligned(64)));
static unsigned int g_answer[4] __attribute__((aligned(64)));

static struct SIF_CLIENT g_loadcore;
static struct SIF_CLIENT g_sysmem;

/* Copies the string with its terminator and gives the byte after it. */
static char* CopyString(char* target, const char* source)
{
	while((*target++ = *source++) != 0)
	{
	}
	return target;
}

static int Call(struct SIF_CLIENT* client, unsigned int method)
{
	g_answer[0] = 0xCCCCCCCC;
	SifCallRpc(client, method, g_request, sizeof(g_request), g_answer, 4);
	return (int)g_answer[0];
}

static int LoadStartModule(const char* path, int withArguments)
{
	char* request = (char*)g_request;
	CopyString(request + LOADCORE_PATH_OFFSET, path);
	g_request[0] = 0;
	if(withArguments)
	{
		char* end = CopyString(request + LOADCORE_ARGS_OFFSET, "-v");
		end = CopyString(end, "x");
		g_request[0] = end - (request + LOADCORE_ARGS_OFFSET);
	}
	return Call(&g_loadcore, 0);
}

void Main(void)
{
	SifInit();
	RESULTS[9] = SifBindRpc(&g_loadcore, 0x80000006) | SifBindRpc(&g_sysmem, 0x80000003);
	RESULTS[1] = Call(&g_loadcore, 255);
	RESULTS[2] = LoadStartModule("rom0:PADMAN", 0);
	RESULTS[3] = LoadStartModule("host:mods/missing.irx", 0);
	RESULTS[4] = LoadStartModule("host:mods/a.irx", 1);
	RESULTS[5] = LoadStartModule("host:mods/b.irx", 1);

	unsigned int size = IMAGE_SIZE;
	g_request[0] = size;
	unsigned int block = Call(&g_sysmem, 1);
	RESULTS[6] = block;
	struct SIF_DMA_ENTRY entry = {IMAGE, block, size, 0};
	SifSetDma(&entry, 1);
	g_request[0] = block;
	RESULTS[7] = Call(&g_loadcore, 6);
	g_request[0] = block;
	RESULTS[8] = Call(&g_sysmem, 2);
	RESULTS[0] = 1;
	for(;;)
	{
	}
}

KERNEL_START(Main)
