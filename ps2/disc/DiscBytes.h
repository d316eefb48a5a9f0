#pragma once

#include <cstdint>

// Little-endian fields of the disc formats, read from bytes already in a
// buffer (the formats store them unaligned).
namespace DiscBytes
{
	inline uint16_t Read16(const uint8_t* bytes)
	{
		return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
	}

	inline uint32_t Read24(const uint8_t* bytes)
	{
		return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
		       (static_cast<uint32_t>(bytes[2]) << 16);
	}

	inline uint32_t Read32(const uint8_t* bytes)
	{
		return Read24(bytes) | (static_cast<uint32_t>(bytes[3]) << 24);
	}
}
