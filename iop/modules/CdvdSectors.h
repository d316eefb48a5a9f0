#pragma once

#include <cstdint>

class CISO9660;

// Sector reads of the disc modules straight into a guest memory.
namespace CdvdSectors
{
	enum : uint32_t
	{
		SECTOR_SIZE = 0x800,
	};

	// Reads count sectors from the sector on to memory + offset, one after
	// the other; a read that doesn't fit stops at the end of the memory (the
	// last sector cut there). Returns the bytes written.
	uint32_t Read(CISO9660& image, uint8_t* memory, uint32_t memorySize, uint32_t offset, uint32_t sector,
	              uint32_t count);
}
