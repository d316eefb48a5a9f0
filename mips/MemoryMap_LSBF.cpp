/*
 * Resolves each guest halfword, word and instruction access to a region with FindRegion, then
 * either copies bytes through the bounded helpers of CMemoryMap or calls the region's handler.
 * Reads and fetches that find no region return 0xCC fill; writes that find none are logged and
 * dropped. A write that reached a region ends in NotifyWrite.
 */
#include "mips/MemoryMap_LSBF.h"
#include <cstdio>

uint16_t CMemoryMap_LSBF::GetHalf(uint32_t address)
{
	const MEMORYMAPREGION* region = FindRegion(MAP_READ, address);
	if(region == nullptr)
	{
		return 0xCCCC;
	}
	if(region->type == MEMORYMAPREGION::MEMORY)
	{
		return static_cast<uint16_t>(ReadMemoryRegion(*region, address, 2));
	}
	return static_cast<uint16_t>(region->handler(address, 0));
}

uint32_t CMemoryMap_LSBF::GetWord(uint32_t address)
{
	const MEMORYMAPREGION* region = FindRegion(MAP_READ, address);
	if(region == nullptr)
	{
		return 0xCCCCCCCC;
	}
	if(region->type == MEMORYMAPREGION::MEMORY)
	{
		// A word read at the region's last two bytes, 0x11 and 0x22, comes back as 0xCCCC2211.
		return ReadMemoryRegion(*region, address, 4);
	}
	return region->handler(address, 0);
}

uint32_t CMemoryMap_LSBF::GetInstruction(uint32_t address)
{
	// Code is only ever fetched from memory; I/O registers are never run.
	const MEMORYMAPREGION* region = FindRegion(MAP_INSTRUCTION, address);
	if(region == nullptr || region->type != MEMORYMAPREGION::MEMORY)
	{
		return 0xCCCCCCCC;
	}
	return ReadMemoryRegion(*region, address, 4);
}

void CMemoryMap_LSBF::SetHalf(uint32_t address, uint16_t value)
{
	const MEMORYMAPREGION* region = FindRegion(MAP_WRITE, address);
	if(region == nullptr)
	{
		printf("MemoryMap: Wrote to unmapped memory (0x%.8X, 0x%.4X).\r\n", address, value);
		return;
	}
	if(region->type == MEMORYMAPREGION::MEMORY)
	{
		WriteMemoryRegion(*region, address, value, 2);
	}
	else
	{
		region->handler(address, value);
	}
	// Comes after the store, so a listener that looks at the memory finds the new bytes.
	NotifyWrite(address);
}

void CMemoryMap_LSBF::SetWord(uint32_t address, uint32_t value)
{
	const MEMORYMAPREGION* region = FindRegion(MAP_WRITE, address);
	if(region == nullptr)
	{
		printf("MemoryMap: Wrote to unmapped memory (0x%.8X, 0x%.8X).\r\n", address, value);
		return;
	}
	if(region->type == MEMORYMAPREGION::MEMORY)
	{
		WriteMemoryRegion(*region, address, value, 4);
	}
	else
	{
		region->handler(address, value);
	}
	NotifyWrite(address);
}
