#pragma once

#include <cstdint>
#include "framework/Stream.h"

class CISO9660;

namespace ISO9660
{
	// A file of a mounted image, read sector by sector through one buffer.
	// Reads stop at the file's end.
	class CFile : public Framework::CStream
	{
	public:
		// start: the byte offset of the file in the image.
		CFile(CISO9660& image, uint64_t start, uint64_t size);

		CFile(const CFile&) = delete;
		CFile& operator=(const CFile&) = delete;

		// Positions before the start become 0; past the end are kept (a
		// read there gives nothing).
		void Seek(int64_t offset, Framework::StreamSeekOrigin origin) override;
		// The position, at most the file's size.
		uint64_t Tell() override;
		// Returns the bytes read: fewer than asked at the file's end, or
		// where the image ends before the file does.
		uint64_t Read(void* buffer, uint64_t size) override;
		// Read-only: writes nothing and returns all bits set.
		uint64_t Write(const void* buffer, uint64_t size) override;
		// True once a read came up short or the position is past the end.
		bool IsEOF() override;

	private:
		enum : uint64_t
		{
			SECTOR_SIZE = 0x800,
			NO_SECTOR = ~0ULL,
		};

		CISO9660& m_image;
		uint64_t m_start = 0;
		uint64_t m_size = 0;
		uint64_t m_position = 0;
		uint64_t m_sector = NO_SECTOR;
		bool m_isEof = false;
		uint8_t m_buffer[SECTOR_SIZE];
	};
}
