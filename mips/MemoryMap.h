#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

// One mapped range of a CPU's physical address space.
struct MEMORYMAPREGION
{
	enum TYPE : uint32_t
	{
		MEMORY = 0,
		HANDLER = 1,
	};

	typedef std::function<uint32_t(uint32_t address, uint32_t value)> Handler;

	uint32_t start = 0;
	uint32_t end = 0;          // inclusive
	uint8_t* memory = nullptr; // not owned; the byte for address a is memory[a - start]
	Handler handler;           // reads pass 0 as the value
	uint32_t type = MEMORY;
};

// The guest address space of one CPU context: instruction, read and write
// regions, each backed by host memory or by a handler. Addresses are
// physical. Accesses never reach past the host block of a memory region:
// bytes of an access that lie beyond the region's end read as 0xCC and are
// not written.
class CMemoryMap
{
public:
	enum MAP
	{
		MAP_INSTRUCTION,
		MAP_READ,
		MAP_WRITE,
	};

	typedef std::function<void(uint32_t address)> WriteNotifyHandler;

	CMemoryMap() = default;
	virtual ~CMemoryMap() = default;

	CMemoryMap(const CMemoryMap&) = delete;
	CMemoryMap& operator=(const CMemoryMap&) = delete;

	virtual uint16_t GetHalf(uint32_t address) = 0;
	virtual uint32_t GetWord(uint32_t address) = 0;
	virtual uint32_t GetInstruction(uint32_t address) = 0;
	virtual void SetByte(uint32_t address, uint8_t value);
	virtual void SetHalf(uint32_t address, uint16_t value) = 0;
	virtual void SetWord(uint32_t address, uint32_t value) = 0;

	uint8_t GetByte(uint32_t address);

	// Keys must rise with the addresses of the regions: a lookup stops at
	// the first region, in key order, whose end is not below the address.
	// A region under an existing key replaces it.
	void InsertMemoryRegion(MAP map, uint32_t start, uint32_t end, uint8_t* memory, uint8_t key);
	void InsertHandlerRegion(MAP map, uint32_t start, uint32_t end, const MEMORYMAPREGION::Handler& handler,
	                         uint8_t key);
	// The first region in key order that ends at or after the address
	// decides; regions under later keys are never looked at. Inline: every
	// guest load and store goes through it.
	const MEMORYMAPREGION* FindRegion(MAP map, uint32_t address) const
	{
		for(const auto& entry : m_maps[map])
		{
			const MEMORYMAPREGION& region = entry.region;
			if(region.end >= address)
			{
				return (region.start <= address) ? &region : nullptr;
			}
		}
		return nullptr;
	}

	// Called after every write that reached a mapped region.
	void SetWriteNotifyHandler(const WriteNotifyHandler& handler);
	// Without a notification, generated code may write memory regions directly.
	bool HasWriteNotifyHandler() const
	{
		return static_cast<bool>(m_writeNotifyHandler);
	}

protected:
	struct KEYEDREGION
	{
		uint8_t key;
		MEMORYMAPREGION region;
	};
	// Ordered by key: a flat array, because lookups walk it on every access.
	typedef std::vector<KEYEDREGION> RegionMap;

	// Little-endian access of size bytes (1, 2 or 4) at an address inside a
	// memory region, bounded by the region's end.
	static uint32_t ReadMemoryRegion(const MEMORYMAPREGION& region, uint32_t address, unsigned int size)
	{
		const uint8_t* source = region.memory + (address - region.start);
		if(region.end - address >= size - 1)
		{
			uint32_t value = 0;
			memcpy(&value, source, size);
			return value;
		}
		uint32_t value = 0;
		for(unsigned int i = 0; i < size; i++)
		{
			uint32_t byte = (i <= region.end - address) ? source[i] : 0xCC;
			value |= byte << (8 * i);
		}
		return value;
	}

	static void WriteMemoryRegion(const MEMORYMAPREGION& region, uint32_t address, uint32_t value, unsigned int size)
	{
		uint8_t* target = region.memory + (address - region.start);
		if(region.end - address >= size - 1)
		{
			memcpy(target, &value, size);
			return;
		}
		for(unsigned int i = 0; i <= region.end - address; i++)
		{
			target[i] = static_cast<uint8_t>(value >> (8 * i));
		}
	}

	void InsertRegion(MAP map, uint8_t key, MEMORYMAPREGION region);
	void NotifyWrite(uint32_t address);

	// By MAP: instruction, read and write regions.
	RegionMap m_maps[3];
	WriteNotifyHandler m_writeNotifyHandler;
};
