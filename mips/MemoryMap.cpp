/*
 * Routes byte accesses to the region found for an address, either directly in host memory or
 * through a handler function. Reads and writes look in separate maps, so a range has to be
 * inserted into each one it should serve. Mapped writes are then reported to an optional observer.
 */
#include "mips/MemoryMap.h"
#include <cstdio>
#include <stdexcept>

uint8_t CMemoryMap::GetByte(uint32_t address)
{
	const MEMORYMAPREGION* region = FindRegion(MAP_READ, address);
	if(region == nullptr)
	{
		// Unmapped reads return a fixed filler instead of failing.
		return 0xCC;
	}
	if(region->type == MEMORYMAPREGION::MEMORY)
	{
		return region->memory[address - region->start];
	}
	return static_cast<uint8_t>(region->handler(address, 0));
}

void CMemoryMap::SetByte(uint32_t address, uint8_t value)
{
	const MEMORYMAPREGION* region = FindRegion(MAP_WRITE, address);
	if(region == nullptr)
	{
		printf("MemoryMap: Wrote to unmapped memory (0x%.8X, 0x%.4X).\r\n", address, value);
		return;
	}
	if(region->type == MEMORYMAPREGION::MEMORY)
	{
		region->memory[address - region->start] = value;
	}
	else
	{
		region->handler(address, value & 0xFF);
	}
	// Reported after the store, so the observer finds the new value in place. Unmapped writes have
	// returned earlier and aren't reported.
	NotifyWrite(address);
}

void CMemoryMap::InsertMemoryRegion(MAP map, uint32_t start, uint32_t end, uint8_t* memory, uint8_t key)
{
	if(memory == nullptr)
	{
		throw std::invalid_argument("Memory region without memory.");
	}
	MEMORYMAPREGION region;
	region.start = start;
	region.end = end;
	// Only the pointer is kept: the caller's buffer must outlive the region and cover its range.
	region.memory = memory;
	region.type = MEMORYMAPREGION::MEMORY;
	InsertRegion(map, key, std::move(region));
}

void CMemoryMap::InsertHandlerRegion(MAP map, uint32_t start, uint32_t end, const MEMORYMAPREGION::Handler& handler,
                                     uint8_t key)
{
	if(!handler)
	{
		throw std::invalid_argument("Handler region without handler.");
	}
	MEMORYMAPREGION region;
	region.start = start;
	region.end = end;
	region.handler = handler;
	region.type = MEMORYMAPREGION::HANDLER;
	InsertRegion(map, key, std::move(region));
}

void CMemoryMap::InsertRegion(MAP map, uint8_t key, MEMORYMAPREGION region)
{
	if(region.end < region.start)
	{
		throw std::invalid_argument("Memory region ends before it starts.");
	}
	// Checked before map is used as an index into m_maps.
	if(map < MAP_INSTRUCTION || map > MAP_WRITE)
	{
		throw std::invalid_argument("Unknown memory map.");
	}
	RegionMap& regions = m_maps[map];
	auto position = regions.begin();
	// Keeps the list in ascending key order with unique keys: with keys 1, 5 and 9, key 4 goes in
	// before 5, while key 5 replaces the existing region.
	while(position != regions.end() && position->key < key)
	{
		++position;
	}
	if(position != regions.end() && position->key == key)
	{
		position->region = std::move(region);
	}
	else
	{
		regions.insert(position, KEYEDREGION{key, std::move(region)});
	}
}

void CMemoryMap::SetWriteNotifyHandler(const WriteNotifyHandler& handler)
{
	m_writeNotifyHandler = handler;
}

void CMemoryMap::NotifyWrite(uint32_t address)
{
	// Without an observer set, writes go unreported.
	if(m_writeNotifyHandler)
	{
		m_writeNotifyHandler(address);
	}
}
