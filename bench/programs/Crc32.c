/* A compute loop for the recompiler benchmarks: CRC-32 of a 4 KiB buffer,
   computed again and again, table-driven. Ends in SYSCALL. */
typedef unsigned int uint32;
typedef unsigned char uint8;

#define BUFFER_SIZE 4096
#define ROUNDS 64

static uint32 g_table[256];
static uint8 g_buffer[BUFFER_SIZE];
uint32 g_result;

static void MakeTable(void)
{
	for(uint32 i = 0; i < 256; i++)
	{
		uint32 value = i;
		for(int bit = 0; bit < 8; bit++)
		{
			value = (value & 1) ? (0xEDB88320 ^ (value >> 1)) : (value >> 1);
		}
		g_table[i] = value;
	}
}

static uint32 Crc(const uint8* data, uint32 size, uint32 crc)
{
	crc = ~crc;
	for(uint32 i = 0; i < size; i++)
	{
		crc = g_table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
	}
	return ~crc;
}

void _start(void)
{
	MakeTable();
	uint32 seed = 12345;
	for(uint32 i = 0; i < BUFFER_SIZE; i++)
	{
		seed = seed * 1103515245 + 12345;
		g_buffer[i] = (uint8)(seed >> 16);
	}
	uint32 crc = 0;
	for(int round = 0; round < ROUNDS; round++)
	{
		crc = Crc(g_buffer, BUFFER_SIZE, crc);
	}
	g_result = crc;
	__asm__ volatile("syscall");
	for(;;)
	{
	}
}
