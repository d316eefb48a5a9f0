#pragma once

#include <cstdint>

// Sizes and guest addresses of the console's memories.
namespace PS2
{
	enum : uint32_t
	{
		EE_RAM_SIZE = 0x02000000,
		EE_BIOS_SIZE = 0x00400000,
		EE_SPR_SIZE = 0x00004000,
		VUMEM0_SIZE = 0x00001000,
		MICROMEM0_SIZE = 0x00001000,
		VUMEM1_SIZE = 0x00004000,
		MICROMEM1_SIZE = 0x00004000,

		EE_RAM_ADDRESS = 0x00000000,
		EE_SPR_ADDRESS = 0x02000000,
		EE_BIOS_ADDRESS = 0x1FC00000,
	};
}
