#pragma once

#include <zlib.h>
#include "framework/Stream.h"

namespace Framework
{
	// Raw-deflates what is written into another stream (level 6, no zlib or
	// gzip header) and keeps the CRC-32 and both byte counts for the writer.
	class CZipDeflateStream : public CStream
	{
	public:
		explicit CZipDeflateStream(CStream& output);
		~CZipDeflateStream() override;

		CZipDeflateStream(const CZipDeflateStream&) = delete;
		CZipDeflateStream& operator=(const CZipDeflateStream&) = delete;

		void Seek(int64_t offset, StreamSeekOrigin origin) override;
		uint64_t Tell() override;
		uint64_t Read(void* buffer, uint64_t size) override;
		uint64_t Write(const void* buffer, uint64_t size) override;
		bool IsEOF() override;
		// Ends the deflate stream; nothing may be written afterwards.
		void Flush() override;

		uint32_t GetCrc() const;
		uint64_t GetCompressedLength() const;
		uint64_t GetUncompressedLength() const;

	private:
		enum
		{
			BUFFER_SIZE = 0x2000,
		};

		void Deflate(int flush);

		CStream& m_output;
		uint32_t m_crc = 0;
		uint64_t m_compressedLength = 0;
		uint64_t m_uncompressedLength = 0;
		z_stream m_zStream = {};
	};
}
