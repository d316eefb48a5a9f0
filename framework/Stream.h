#pragma once

#include <cstdint>
#include <string>

namespace Framework
{
	enum StreamSeekOrigin
	{
		FromStart = 0,
		FromEnd = 1,
		FromCurrent = 2,
	};

	// The one byte-stream abstraction: files, memory, raw drives, archive
	// members and disc images are all read through it, with 64-bit positions.
	class CStream
	{
	public:
		virtual ~CStream() = default;

		virtual void Seek(int64_t offset, StreamSeekOrigin origin) = 0;
		virtual uint64_t Tell() = 0;
		virtual uint64_t Read(void* buffer, uint64_t size) = 0;
		virtual uint64_t Write(const void* buffer, uint64_t size) = 0;
		virtual bool IsEOF() = 0;
		virtual void Flush();
		virtual uint64_t GetLength();

		// Little-endian 32-bit word; bytes the stream can't deliver read as 0.
		uint32_t Read32();
	};

	// Reads one line; CR bytes are dropped and the LF ends the line.
	void ReadTextLine(CStream& stream, std::string& line);
}
