#pragma once

#include <cstdint>

namespace Framework
{
	// A source of bits. The MSB-first pair is what the MPEG decoders read:
	// bits come most significant first within each byte, and a request of
	// n bits (at most 32) answers them right-aligned.
	class CBitStream
	{
	public:
		virtual ~CBitStream() = default;

		virtual uint32_t GetBitsLsbFirst(uint8_t count) = 0;
		virtual uint32_t GetBits(uint8_t count) = 0;
		virtual uint32_t PeekBitsLsbFirst(uint8_t count) = 0;
		virtual uint32_t PeekBits(uint8_t count) = 0;
		virtual void SeekToByteAlign() = 0;
		virtual bool IsOnByteBoundary() = 0;
	};
}
