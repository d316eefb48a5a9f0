#pragma once

#include <cstdint>

// What the IPU tests drive the unit with: the two DMA channels that feed it
// and take its output, and the command word it is given.
namespace IpuTestSupport
{
	enum : uint32_t
	{
		D3_CHCR = 0x1000B000,
		D3_MADR = 0x1000B010,
		D3_QWC = 0x1000B020,
		D4_CHCR = 0x1000B400,
		D4_MADR = 0x1000B410,
		D4_QWC = 0x1000B420,
	};

	inline uint32_t Command(uint32_t code, uint32_t fields)
	{
		return (code << 28) | fields;
	}
}
