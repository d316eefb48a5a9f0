/*
 * Looks the address up in the read map and answers from the region's memory or from its handler,
 * keeping the low byte of the result.
 */
#include "ui_win32/debugger/MemoryViewByte.h"
#include "mips/MemoryMap.h"

uint8_t ReadMemoryViewByte(CMemoryMap& memoryMap, uint32_t address, bool deviceReads)
{
	const MEMORYMAPREGION* region = memoryMap.FindRegion(CMemoryMap::MAP_READ, address);
	if(region == nullptr)
	{
		return 0xCC;
	}
	if(region->type == MEMORYMAPREGION::MEMORY)
	{
		return region->memory[address - region->start];
	}
	if(!deviceReads || !region->handler)
	{
		return 0xCC;
	}
	return static_cast<uint8_t>(region->handler(address, 0));
}
