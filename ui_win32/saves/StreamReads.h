#pragma once

#include <algorithm>
#include <cstdint>
#include "framework/Stream.h"

// Reads that stop at a stream's end instead of asking past it (a file
// stream throws once its end was met).
namespace SaveStreamReads
{
	// The bytes that arrive are stored; false when the stream ended first.
	inline bool ReadBytes(Framework::CStream& stream, void* buffer, uint64_t size, uint64_t* read = nullptr)
	{
		uint64_t done = 0;
		while(done < size && !stream.IsEOF())
		{
			uint64_t count = stream.Read(static_cast<uint8_t*>(buffer) + done, size - done);
			if(count == 0)
			{
				break;
			}
			done += count;
		}
		if(read != nullptr)
		{
			*read = done;
		}
		return done == size;
	}

	// Read rather than sought over: a size past the end stops at the end.
	inline bool SkipBytes(Framework::CStream& stream, uint64_t size)
	{
		uint8_t buffer[4096];
		while(size != 0)
		{
			uint64_t chunk = std::min<uint64_t>(size, sizeof(buffer));
			if(!ReadBytes(stream, buffer, chunk))
			{
				return false;
			}
			size -= chunk;
		}
		return true;
	}

	// Little-endian; missing bytes read as 0.
	inline uint32_t ReadWord32(Framework::CStream& stream)
	{
		uint8_t bytes[4] = {};
		ReadBytes(stream, bytes, sizeof(bytes));
		return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
	}
}
