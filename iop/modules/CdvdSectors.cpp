#include "iop/modules/CdvdSectors.h"
#include <algorithm>
#include <cstring>
#include "ps2/disc/ISO9660.h"

uint32_t CdvdSectors::Read(CISO9660& image, uint8_t* memory, uint32_t memorySize, uint32_t offset, uint32_t sector,
                           uint32_t count)
{
	if(offset >= memorySize)
	{
		return 0;
	}
	uint32_t available = memorySize - offset;
	// Past the end of the memory nothing more is read, so the count can't run
	// on for long.
	count = std::min(count, (available + SECTOR_SIZE - 1) / SECTOR_SIZE);
	uint8_t block[SECTOR_SIZE];
	uint32_t written = 0;
	for(uint32_t i = 0; i < count; i++)
	{
		uint8_t* target = memory + offset + written;
		uint32_t size = std::min<uint32_t>(SECTOR_SIZE, available - written);
		uint64_t position = static_cast<uint64_t>(sector) + i;
		if(size == SECTOR_SIZE)
		{
			image.ReadBlock(position, target);
		}
		else
		{
			image.ReadBlock(position, block);
			memcpy(target, block, size);
		}
		written += size;
	}
	return written;
}
