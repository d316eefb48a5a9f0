#pragma once

#include <cstdint>

// What the kernel's source files share: register numbers and range checks.
namespace PS2OSInternal
{
	enum REGISTER : unsigned int
	{
		REG_V0 = 2,
		REG_V1 = 3,
		REG_A0 = 4,
		REG_K0 = 26,
		REG_GP = 28,
		REG_SP = 29,
		REG_FP = 30,
		REG_RA = 31,
	};

	const uint32_t STATUS_EXL = 0x2;

	// Every byte of [offset, offset + size) lies inside a memory of that size.
	inline bool FitsInside(uint32_t offset, uint32_t size, uint32_t memorySize)
	{
		return offset <= memorySize && size <= memorySize - offset;
	}
}
