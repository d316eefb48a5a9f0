/* A compute loop for the machine benchmark: CRC-32 over 4 KiB, again and
   again. Each round stores its result and round count, then ends in a
   system call (0x666, the kernel's cheapest: a reschedule with nothing to
   switch to). */
#include <stdint.h>

#define SIZE 4096
#define RESULT ((volatile uint32_t*)0x00180000)
#define ROUNDS ((volatile uint32_t*)0x00180004)

static uint8_t buffer[SIZE];
static uint32_t table[256];

static void MakeTable(void)
{
	for(uint32_t i = 0; i < 256; i++)
	{
		uint32_t c = i;
		for(int k = 0; k < 8; k++)
		{
			c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
		}
		table[i] = c;
	}
}

static uint32_t Crc32(const uint8_t* data, uint32_t size)
{
	uint32_t c = 0xFFFFFFFFu;
	for(uint32_t i = 0; i < size; i++)
	{
		c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
	}
	return c ^ 0xFFFFFFFFu;
}

void __attribute__((section(".text.start"), noreturn)) _start(void)
{
	uint32_t seed = 1;
	for(uint32_t i = 0; i < SIZE; i++)
	{
		seed = seed * 1103515245u + 12345u;
		buffer[i] = (uint8_t)(seed >> 16);
	}
	MakeTable();
	for(;;)
	{
		*RESULT = Crc32(buffer, SIZE);
		*ROUNDS = *ROUNDS + 1;
		__asm__ volatile("li $v1, 0x666\n\tsyscall" ::: "v1", "memory");
	}
}

/* Ends the function that holds _start for the block partitioner. */
void __attribute__((noinline, used)) EndOfStart(void) {}
