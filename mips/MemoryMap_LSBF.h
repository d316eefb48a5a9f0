#pragma once

#include "mips/MemoryMap.h"

// The memory map of a little-endian CPU (least significant byte first), the
// only kind there is. No access needs to be aligned.
class CMemoryMap_LSBF : public CMemoryMap
{
public:
	uint16_t GetHalf(uint32_t address) override;
	uint32_t GetWord(uint32_t address) override;
	uint32_t GetInstruction(uint32_t address) override;
	void SetHalf(uint32_t address, uint16_t value) override;
	void SetWord(uint32_t address, uint32_t value) override;
};
