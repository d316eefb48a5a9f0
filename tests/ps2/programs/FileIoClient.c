/* Files through fileio (server 0x80000001, the older protocol: method 0
   first). Results (words):
     0x00180000: 1 when done
     0x00180004: write of "hello\n" to handle 1
     0x00180008: two opens of "host:data.bin"
     0x00180010: a read of 4 from the first
     0x00180014: seeks: 2 from the start, 1 on, 3 back from the end
     0x00180020: a read of 8 after them
     0x00180024: the open of "host:../x"
     0x00180028: the open of "cdrom0:\DATA\FILE.BIN;1", then its read of
                 8,192 bytes to 0x00190000
     0x00180100: the bytes of the first read, 0x00180110 those of the second */
#include "SifClient.h"

#define RESULTS ((volatile unsigned int*)0x00180000)
#define DISC_BUFFER 0x00190000

static unsigned int g_send[32] __attribute__((aligned(64)));
static unsigned int g_answer[4] __attribute__((aligned(64)));
static char g_hello[8] __attribute__((aligned(64))) = "hello\n";

static struct SIF_CLIENT g_client;

static int Call(unsigned int method)
{
	g_answer[0] = 0xCCCCCCCC;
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
	return Call(0);
}

static int Transfer(unsigned int method, int handle, unsigned int buffer, unsigned int size)
{
	g_send[0] = handle;
	g_send[1] = buffer;
	g_send[2] = size;
	return Call(method);
}

static int Seek(int handle, int offset, unsigned int whence)
{
	g_send[0] = handle;
	g_send[1] = offset;
	g_send[2] = whence;
	return Call(4);
}

void Main(void)
{
	SifInit();
	SifBindRpc(&g_client, 0x80000001);
	RESULTS[1] = Transfer(3, 1, (unsigned int)g_hello, 6);
	int first = Open(1, "host:data.bin");
	RESULTS[2] = first;
	RESULTS[3] = Open(1, "host:data.bin");
	RESULTS[4] = Transfer(2, first, 0x00180100, 4);
	RESULTS[5] = Seek(first, 2, 0);
	RESULTS[6] = Seek(first, 1, 1);
	RESULTS[7] = Seek(first, -3, 2);
	RESULTS[8] = Transfer(2, first, 0x00180110, 8);
	RESULTS[9] = Open(1, "host:../x");
	int disc = Open(1, "cdrom0:\\DATA\\FILE.BIN;1");
	RESULTS[10] = disc;
	RESULTS[11] = Transfer(2, disc, DISC_BUFFER, 8192);
	RESULTS[0] = 1;
	for(;;)
	{
	}
}

KERNEL_START(Main)
