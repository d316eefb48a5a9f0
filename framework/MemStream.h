/*
 * Declares a stream over one raw byte pointer whose length, capacity and position are 32-bit,
 * although the CStream calls it overrides pass 64-bit sizes and positions.
 */
#pragma once

#include "framework/Stream.h"

namespace Framework
{
	// A write-only growing buffer; its owner reads the bytes back directly.
	class CMemStream : public CStream
	{
	public:
		CMemStream() = default;
		~CMemStream() override;

		// A memberwise copy would leave two objects holding the same m_data pointer.
		CMemStream(const CMemStream&) = delete;
		CMemStream& operator=(const CMemStream&) = delete;

		void Seek(int64_t offset, StreamSeekOrigin origin) override;
		uint64_t Tell() override;
		uint64_t Read(void* buffer, uint64_t size) override;
		uint64_t Write(const void* buffer, uint64_t size) override;
		bool IsEOF() override;

		const uint8_t* GetBuffer() const;
		uint32_t GetSize() const;
		uint32_t GetCapacity() const;

	private:
		uint32_t m_length = 0;
		uint32_t m_capacity = 0;
		uint32_t m_position = 0;
		uint8_t* m_data = nullptr;
	};
}
