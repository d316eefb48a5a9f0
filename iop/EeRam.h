#pragma once

#include <cstdint>
#include <cstring>

// Bounded access to EE RAM from the IOP's host modules, which write into
// areas the EE program registered with them. A base address is masked to
// the 32 MiB as the SIF does; a field at an offset from it that would run
// past the end is refused rather than wrapped.
namespace EeRam
{
	enum : uint32_t
	{
		SIZE = 0x2000000,
		ADDRESS_MASK = SIZE - 1,
	};

	// The host pointer of size bytes at offset from the base, or null unless
	// all of them lie in RAM.
	inline uint8_t* GetPointer(uint8_t* ram, uint32_t base, uint32_t offset, uint32_t size)
	{
		uint64_t start = static_cast<uint64_t>(base & ADDRESS_MASK) + offset;
		if(ram == nullptr || start + size > SIZE)
		{
			return nullptr;
		}
		return ram + start;
	}

	inline void WriteWord(uint8_t* ram, uint32_t base, uint32_t offset, uint32_t value)
	{
		if(uint8_t* target = GetPointer(ram, base, offset, 4))
		{
			memcpy(target, &value, 4);
		}
	}

	inline void WriteByte(uint8_t* ram, uint32_t base, uint32_t offset, uint8_t value)
	{
		if(uint8_t* target = GetPointer(ram, base, offset, 1))
		{
			*target = value;
		}
	}
}
