#pragma once

#include <cstdint>

namespace IPU
{
	// The fields of macroblock_type as the type tables give them.
	enum MACROBLOCK_TYPE_FLAGS : uint32_t
	{
		MACROBLOCK_INTRA = 1 << 0,
		MACROBLOCK_PATTERN = 1 << 1,
		MACROBLOCK_MOTION_BACKWARD = 1 << 2,
		MACROBLOCK_MOTION_FORWARD = 1 << 3,
		MACROBLOCK_QUANT = 1 << 4,
	};
}
