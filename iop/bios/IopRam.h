#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include "mips/MIPSCpu.h"

// Bounded access to IOP RAM from host code. Guest pointers are translated
// as the IOP's bus does (the top three bits dropped, four mirrors of the
// 2 MiB below 8 MiB); anything else, and any range that would run past the
// end of RAM, is refused.
namespace IopRam
{
	enum : uint32_t
	{
		SIZE = 0x200000,
	};

	enum REGISTER : unsigned int
	{
		REG_V0 = 2,
		REG_V1 = 3,
		REG_A0 = 4,
		REG_A1 = 5,
		REG_A2 = 6,
		REG_A3 = 7,
		REG_GP = 28,
		REG_SP = 29,
		REG_RA = 31,
	};

	enum : uint32_t
	{
		STATUS_IE = 0x1,
		STATUS_EXL = 0x2,
		STATUS_ERL = 0x4,
	};

	// The RAM offset of a guest address, or false when it names no RAM.
	inline bool Translate(uint32_t address, uint32_t& offset)
	{
		uint32_t physical = address & 0x1FFFFFFF;
		if(physical >= 4 * SIZE)
		{
			return false;
		}
		offset = physical & (SIZE - 1);
		return true;
	}

	// The host pointer of [address, address + size), or null unless all of it
	// lies in RAM.
	inline uint8_t* GetPointer(uint8_t* ram, uint32_t address, uint32_t size)
	{
		uint32_t offset = 0;
		if(!Translate(address, offset) || size > SIZE - offset)
		{
			return nullptr;
		}
		return ram + offset;
	}

	// How many bytes lie between the address and the end of RAM (0 when it
	// names no RAM).
	inline uint32_t GetAvailable(uint32_t address)
	{
		uint32_t offset = 0;
		return Translate(address, offset) ? SIZE - offset : 0;
	}

	inline bool ReadWord(uint8_t* ram, uint32_t address, uint32_t& value)
	{
		const uint8_t* source = GetPointer(ram, address, 4);
		if(source == nullptr)
		{
			return false;
		}
		memcpy(&value, source, 4);
		return true;
	}

	inline bool WriteWord(uint8_t* ram, uint32_t address, uint32_t value)
	{
		uint8_t* target = GetPointer(ram, address, 4);
		if(target == nullptr)
		{
			return false;
		}
		memcpy(target, &value, 4);
		return true;
	}

	// The zero-terminated string at the address; the end of RAM ends it too.
	inline std::string ReadString(uint8_t* ram, uint32_t address)
	{
		uint32_t available = GetAvailable(address);
		if(available == 0)
		{
			return std::string();
		}
		const char* start = reinterpret_cast<const char*>(GetPointer(ram, address, available));
		const void* end = memchr(start, 0, available);
		size_t length = (end != nullptr) ? static_cast<const char*>(end) - start : available;
		return std::string(start, length);
	}

	// A 32-bit result: the value in the low word of v0, its sign in the high word.
	inline void SetRegister(CMIPSCpu& cpu, unsigned int reg, uint32_t value)
	{
		cpu.state.gpr[reg].w[0] = value;
		cpu.state.gpr[reg].w[1] = static_cast<uint32_t>(static_cast<int32_t>(value) >> 31);
	}

	inline void SetReturn(CMIPSCpu& cpu, uint32_t value)
	{
		SetRegister(cpu, REG_V0, value);
	}
}
