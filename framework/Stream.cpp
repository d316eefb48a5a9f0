/*
 * Builds length, word and line reading on the virtual calls of CStream, so derived streams inherit
 * them.
 */
#include "framework/Stream.h"

using namespace Framework;

void CStream::Flush() {}

uint64_t CStream::GetLength()
{
	// The position is saved and restored, so measuring doesn't disturb the reader.
	uint64_t position = Tell();
	Seek(0, FromEnd);
	uint64_t length = Tell();
	Seek(static_cast<int64_t>(position), FromStart);
	return length;
}

uint32_t CStream::Read32()
{
	uint8_t bytes[4] = {};
	Read(bytes, 4);
	// Bytes 78 56 34 12 give 0x12345678 on any host.
	return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
	       (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

void Framework::ReadTextLine(CStream& stream, std::string& line)
{
	line.clear();
	char byte = 0;
	stream.Read(&byte, 1);
	// An empty line is returned empty, not as its own line feed.
	if(stream.IsEOF() || byte == '\n')
	{
		return;
	}
	while(true)
	{
		if(byte != '\r')
		{
			line += byte;
		}
		// IsEOF is asked after the read, so a last line without a line feed is still returned.
		stream.Read(&byte, 1);
		if(stream.IsEOF() || byte == '\n')
		{
			break;
		}
	}
}
