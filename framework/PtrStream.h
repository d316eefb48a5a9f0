/*
 * Declares a read-only view of memory that must outlive the stream, since only the pointer is
 * kept.
 */
#pragma once

#include "framework/Stream.h"

namespace Framework
{
	// Reads a caller-owned memory range.
	class CPtrStream : public CStream
	{
	public:
		CPtrStream(const void* data, uint64_t size);

		void Seek(int64_t offset, StreamSeekOrigin origin) override;
		uint64_t Tell() override;
		uint64_t Read(void* buffer, uint64_t size) override;
		uint64_t Write(const void* buffer, uint64_t size) override;
		bool IsEOF() override;

	private:
		uint64_t m_position = 0;
		uint64_t m_size = 0;
		const uint8_t* m_data = nullptr;
		// Set by a read that starts at or past the end, cleared by Seek.
		bool m_isEof = false;
	};
}
