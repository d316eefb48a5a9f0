#pragma once

#include <cstdint>

namespace StreamPosition
{
	// A seek's new position: base moved by offset, held at 0 below the start
	// and at the largest position above it, so no seek wraps around.
	inline uint64_t Move(uint64_t base, int64_t offset)
	{
		uint64_t distance = (offset < 0) ? (0 - static_cast<uint64_t>(offset)) : static_cast<uint64_t>(offset);
		if(offset < 0)
		{
			return (distance > base) ? 0 : base - distance;
		}
		return (distance > ~0ULL - base) ? ~0ULL : base + distance;
	}
}
