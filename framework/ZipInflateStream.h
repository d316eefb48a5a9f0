#pragma once

#include <zlib.h>
#include <optional>
#include "framework/Stream.h"

namespace Framework
{
	// Inflates a raw deflate stream of a known compressed size, read from
	// another stream starting at its current position. Data that ends before
	// its deflate stream does, or whose CRC-32 or size differs from the
	// expected one, throws "Error occured while inflating.".
	class CZipInflateStream : public CStream
	{
	public:
		struct EXPECTED
		{
			uint32_t crc;
			uint32_t uncompressedLength;
		};

		CZipInflateStream(CStream& input, uint32_t compressedLength, std::optional<EXPECTED> expected = std::nullopt);
		~CZipInflateStream() override;

		CZipInflateStream(const CZipInflateStream&) = delete;
		CZipInflateStream& operator=(const CZipInflateStream&) = delete;

		void Seek(int64_t offset, StreamSeekOrigin origin) override;
		uint64_t Tell() override;
		uint64_t Read(void* buffer, uint64_t size) override;
		uint64_t Write(const void* buffer, uint64_t size) override;
		// True once the deflate stream ended.
		bool IsEOF() override;

	private:
		enum
		{
			BUFFER_SIZE = 0x2000,
		};

		CStream& m_input;
		uint32_t m_compressedLength;
		z_stream m_zStream = {};
		std::optional<EXPECTED> m_expected;
		uint32_t m_crc = 0;
		uint64_t m_uncompressedLength = 0;
		bool m_isEnd = false;
		Bytef m_inputBuffer[BUFFER_SIZE];
	};
}
