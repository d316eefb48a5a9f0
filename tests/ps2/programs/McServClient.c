/* A save on memory card 0 through mcserv (server 0x80000400), with the
   request blocks an EE card library sends. Results (words):
     0x00180000: 1 when done
     0x00180004: the version's three answer words
     0x00180010: GetInfo (type, free space and format asked; its result
                 block at 0x00180400, prefilled with 0xEE)
     0x00180014: Open 0x40 "/SAVE" (makes the folder)
     0x00180018: Open 0x202 "/SAVE/DATA"
     0x0018001C: a write of 16 leading bytes and 1,000 from g_data
     0x00180020: a write of the last 8 bytes of g_data
     0x00180024: Close of the handle, 0x00180028 the same Close again
     0x0018002C: Open 1 "/SAVE/DATA"
     0x00180030: Seek 0 from the end, 0x00180034 Seek 0 from the start
     0x00180038: a read of 2,048 bytes to 0x00181000, clearing the two
                 words at 0x001807F8
     0x0018003C: 1 when the bytes read are the bytes written
     0x00180040: GetDir "/SAVE/*" (at most 8 entries at 0x00180800)
     0x00180044: GetDir "/*" (at most 8 entries at 0x00180C00)
     0x00180048: ChDir "/SAVE", 0x0018004C ChDir "/NONE"
     0x00180050: Open on port 2, 0x00180054 Open 0x202 "/../x"
     0x00180058: Close of the second handle
     0x0018005C: g_code run before, 0x00180060 after the read of "/SAVE/CODE"
                 over it
   The result block, the clear block, the tables and the read buffer are
   prefilled with 0xEE. */
#include "SifClient.h"

#define RESULTS ((volatile unsigned int*)0x00180000)
#define INFO_BLOCK 0x00180400
#define CLEAR_BLOCK 0x001807F8
#define SAVE_TABLE 0x00180800
#define ROOT_TABLE 0x00180C00
#define READ_BUFFER 0x00181000
#define REQUEST_SIZE 128

/* The request words are numbered by byte offset / 4. */
static unsigned int g_send[REQUEST_SIZE / 4] __attribute__((aligned(64)));
static unsigned int g_answer[4] __attribute__((aligned(64)));
static unsigned char g_data[1008] __attribute__((aligned(64)));
static const char g_leading[16] = "SAVEHEADER-0123";
/* addiu v0, zero, 1 and addiu v0, zero, 2, each then jr ra; nop. */
static unsigned int g_code[4] __attribute__((aligned(64))) = {0x24020001, 0x03E00008, 0, 0};
static unsigned int g_newCode[4] __attribute__((aligned(64))) = {0x24020002, 0x03E00008, 0, 0};
static struct SIF_CLIENT g_client;

static void ClearRequest(void)
{
	for(unsigned int i = 0; i < REQUEST_SIZE / 4; i++)
	{
		g_send[i] = 0;
	}
}

static void SetPath(const char* path)
{
	char* target = (char*)g_send + 20;
	while((*target++ = *path++) != 0)
	{
	}
}

static int Call(unsigned int method)
{
	g_answer[0] = 0xCCCCCCCC;
	SifCallRpc(&g_client, method, g_send, REQUEST_SIZE, g_answer, 16);
	return (int)g_answer[0];
}

static int Open(unsigned int port, unsigned int flags, const char* path)
{
	ClearRequest();
	g_send[0] = port;
	g_send[1] = 0;
	g_send[2] = flags;
	SetPath(path);
	return Call(2);
}

static int Close(int handle)
{
	ClearRequest();
	g_send[0] = handle;
	return Call(3);
}

static int Seek(int handle, int offset, unsigned int origin)
{
	ClearRequest();
	g_send[0] = handle;
	g_send[4] = offset;
	g_send[5] = origin;
	return Call(4);
}

static int Read(int handle, unsigned int buffer, unsigned int size, unsigned int clear)
{
	ClearRequest();
	g_send[0] = handle;
	g_send[3] = size;
	g_send[6] = buffer;
	g_send[7] = clear;
	return Call(5);
}

static int Write(int handle, const void* buffer, unsigned int size, const void* leading, unsigned int leadingSize)
{
	ClearRequest();
	g_send[0] = handle;
	g_send[3] = size;
	g_send[5] = leadingSize;
	g_send[6] = (unsigned int)buffer;
	for(unsigned int i = 0; i < leadingSize; i++)
	{
		((char*)g_send)[32 + i] = ((const char*)leading)[i];
	}
	return Call(6);
}

static int ChDir(unsigned int port, const char* path)
{
	ClearRequest();
	g_send[0] = port;
	SetPath(path);
	return Call(12);
}

static int GetDir(unsigned int port, const char* pattern, unsigned int table, unsigned int maximum)
{
	ClearRequest();
	g_send[0] = port;
	g_send[3] = maximum;
	g_send[4] = table;
	SetPath(pattern);
	return Call(13);
}

static void Fill(unsigned int address, unsigned int size)
{
	for(unsigned int i = 0; i < size; i++)
	{
		((volatile unsigned char*)address)[i] = 0xEE;
	}
}

static int RunCode(void)
{
	return ((int (*)(void))g_code)();
}

void Main(void)
{
	for(unsigned int i = 0; i < sizeof(g_data); i++)
	{
		g_data[i] = (unsigned char)(i * 7 + 3);
	}
	Fill(INFO_BLOCK, 0x100);
	Fill(CLEAR_BLOCK, 8);
	Fill(SAVE_TABLE, 0x800);
	Fill(READ_BUFFER, 2048);
	SifInit();
	SifBindRpc(&g_client, 0x80000400);

	ClearRequest();
	SifCallRpc(&g_client, 254, g_send, REQUEST_SIZE, g_answer, 16);
	RESULTS[1] = g_answer[0];
	RESULTS[2] = g_answer[1];
	RESULTS[3] = g_answer[2];

	ClearRequest();
	g_send[1] = 0; /* port */
	g_send[3] = 1;
	g_send[4] = 1;
	g_send[5] = 1;
	g_send[7] = INFO_BLOCK;
	RESULTS[4] = Call(1);

	RESULTS[5] = Open(0, 0x40, "/SAVE");
	int handle = Open(0, 0x202, "/SAVE/DATA");
	RESULTS[6] = handle;
	RESULTS[7] = Write(handle, g_data, 1000, g_leading, 16);
	RESULTS[8] = Write(handle, g_data + 1000, 8, 0, 0);
	RESULTS[9] = Close(handle);
	RESULTS[10] = Close(handle);

	handle = Open(0, 1, "/SAVE/DATA");
	RESULTS[11] = handle;
	RESULTS[12] = Seek(handle, 0, 2);
	RESULTS[13] = Seek(handle, 0, 0);
	RESULTS[14] = Read(handle, READ_BUFFER, 2048, CLEAR_BLOCK);
	const unsigned char* read = (const unsigned char*)READ_BUFFER;
	unsigned int same = 1;
	for(unsigned int i = 0; i < 16; i++)
	{
		same &= (read[i] == (unsigned char)g_leading[i]);
	}
	for(unsigned int i = 0; i < sizeof(g_data); i++)
	{
		same &= (read[16 + i] == g_data[i]);
	}
	RESULTS[15] = same;

	RESULTS[16] = GetDir(0, "/SAVE/*", SAVE_TABLE, 8);
	RESULTS[17] = GetDir(0, "/*", ROOT_TABLE, 8);
	RESULTS[18] = ChDir(0, "/SAVE");
	RESULTS[19] = ChDir(0, "/NONE");
	RESULTS[20] = Open(2, 1, "/SAVE/DATA");
	RESULTS[21] = Open(0, 0x202, "/../x");
	RESULTS[22] = Close(handle);

	/* Code read from the card over code that has run already. */
	RESULTS[23] = RunCode();
	handle = Open(0, 0x202, "/SAVE/CODE");
	Write(handle, g_newCode, sizeof(g_newCode), 0, 0);
	Close(handle);
	handle = Open(0, 1, "/SAVE/CODE");
	Read(handle, (unsigned int)g_code, sizeof(g_code), 0);
	Close(handle);
	RESULTS[24] = RunCode();

	RESULTS[0] = 1;
	for(;;)
	{
	}
}

KERNEL_START(Main)
