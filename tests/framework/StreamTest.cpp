/*
 * Tests three byte streams, over a C file, over a growing memory buffer and over a fixed block of
 * memory, and the line reader that works on top of them. They share calls such as Read, Seek and
 * IsEOF but differ at the end of the data: the file stream flags the end on a short read and
 * throws on the next one, while the block stream flags it only when a read finds nothing. A seek
 * clears the flag in both.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>
#include "framework/MemStream.h"
#include "framework/PtrStream.h"
#include "framework/StdStream.h"

using namespace Framework;

namespace
{
	class TempFile
	{
	public:
		explicit TempFile(const std::string& contents)
		{
			static int counter = 0;
			m_path = std::filesystem::temp_directory_path() / ("tarvex_stream_" + std::to_string(counter++) + "_" +
			                                                   std::to_string(reinterpret_cast<uintptr_t>(this)));
			// Binary mode keeps carriage returns and line feeds as given on every host; the line
			// tests count on it.
			FILE* file = fopen(m_path.string().c_str(), "wb");
			fwrite(contents.data(), 1, contents.size(), file);
			fclose(file);
		}
		~TempFile()
		{
			std::error_code error;
			// The error_code form does not throw on a failed removal, which a destructor must not
			// do. Tests declare their stream after the file, so the stream is destroyed before the
			// removal.
			std::filesystem::remove(m_path, error);
		}
		std::string Path() const
		{
			return m_path.string();
		}

	private:
		std::filesystem::path m_path;
	};

	std::string ExpectRuntimeError(const std::function<void()>& action)
	{
		try
		{
			action();
		}
		catch(const std::runtime_error& error)
		{
			return error.what();
		}
		return "(no exception)";
	}
}

TEST(StdStreamTest, GetLengthKeepsThePosition)
{
	TempFile file("0123456789");
	CStdStream stream(file.Path().c_str(), "rb");
	stream.Seek(3, FromStart);
	EXPECT_EQ(10u, stream.GetLength());
	EXPECT_EQ(3u, stream.Tell());
	char byte = 0;
	stream.Read(&byte, 1);
	EXPECT_EQ('3', byte);
}

TEST(StdStreamTest, OpenFailuresAndReadsAfterTheEnd)
{
	EXPECT_EQ("Invalid file handle.", ExpectRuntimeError([] { CStdStream stream("/nonexistent/dir/file", "rb"); }));
	EXPECT_EQ("Invalid file handle.", ExpectRuntimeError([] { CStdStream stream(static_cast<FILE*>(nullptr)); }));

	TempFile file("abc");
	CStdStream stream(file.Path().c_str(), "rb");
	char buffer[8];
	EXPECT_EQ(3u, stream.Read(buffer, sizeof(buffer)));
	EXPECT_TRUE(stream.IsEOF());
	EXPECT_EQ("Can't read after end of file.", ExpectRuntimeError([&] { stream.Read(buffer, 1); }));
	// A seek forgets the end, from every origin, on both hosts.
	stream.Seek(-2, FromEnd);
	EXPECT_FALSE(stream.IsEOF());
	EXPECT_EQ(2u, stream.Read(buffer, sizeof(buffer)));
	EXPECT_EQ("bc", std::string(buffer, 2));
	stream.Seek(1, FromStart);
	EXPECT_EQ(2u, stream.Read(buffer, sizeof(buffer)));
	stream.Seek(-1, FromCurrent);
	EXPECT_EQ(1u, stream.Read(buffer, sizeof(buffer)));
	EXPECT_EQ('c', buffer[0]);
}

TEST(StdStreamTest, WidePathOpensTheSameFile)
{
	TempFile file("wide");
	std::wstring path = std::filesystem::path(file.Path()).wstring();
	CStdStream stream(path.c_str(), L"rb");
	// The bytes w, i, d, e are 77 69 64 65 in hexadecimal, read with the lowest byte first.
	EXPECT_EQ(0x65646977u, stream.Read32());
}

TEST(StdStreamTest, PositionsBeyond4GiBAreKept)
{
	TempFile file("");
	{
		CStdStream stream(file.Path().c_str(), "r+b");
		// A sparse write at 5 GiB needs 64-bit positions all the way down.
		const int64_t position = 5LL * 1024 * 1024 * 1024;
		stream.Seek(position, FromStart);
		EXPECT_EQ(static_cast<uint64_t>(position), stream.Tell());
		EXPECT_EQ(4u, stream.Write("TAIL", 4));
		EXPECT_EQ(static_cast<uint64_t>(position + 4), stream.GetLength());
		stream.Seek(position, FromStart);
		// In C a file open for update must be flushed or repositioned between a write and a read.
		stream.Flush();
		EXPECT_EQ(0x4C494154u, stream.Read32());
	}
}

TEST(MemStreamTest, CapacityGrowsBySizeRoundedToPages)
{
	CMemStream stream;
	uint8_t byte = 0x5A;
	stream.Write(&byte, 1);
	EXPECT_EQ(4096u, stream.GetCapacity());
	std::vector<uint8_t> block(5000, 0xA5);
	EXPECT_EQ(5000u, stream.Write(block.data(), block.size()));
	// The content needs 5001 bytes, which 8192 would hold, but the growth is the write's 5000
	// rounded up to 8192 and added to the existing 4096.
	EXPECT_EQ(12288u, stream.GetCapacity());
	EXPECT_EQ(5001u, stream.GetSize());
	EXPECT_EQ(0x5A, stream.GetBuffer()[0]);
	EXPECT_EQ(0xA5, stream.GetBuffer()[5000]);
	EXPECT_EQ(0u, stream.Read(&byte, 1));
	EXPECT_TRUE(stream.IsEOF());
}

TEST(MemStreamTest, SeekAndOverwrite)
{
	CMemStream stream;
	stream.Write("abcdef", 6);
	stream.Seek(6, FromStart);
	EXPECT_EQ("Invalid position.", ExpectRuntimeError([&] { stream.Seek(7, FromStart); }));
	stream.Seek(2, FromStart);
	stream.Write("XY", 2);
	EXPECT_EQ(6u, stream.GetSize());
	stream.Seek(0, FromEnd);
	EXPECT_EQ(6u, stream.Tell());
	stream.Seek(-1, FromCurrent);
	stream.Write("Z", 1);
	EXPECT_EQ(std::string("abXYeZ"), std::string(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetSize()));
}

TEST(MemStreamTest, WriteAfterSeekingPastTheCapacityStaysInTheBuffer)
{
	CMemStream stream;
	stream.Write("a", 1);
	stream.Seek(10000, FromCurrent);
	// The position is 10001, past the end, since this seek from the current position is not
	// refused. Growing by the write size alone would give 4096 + 4096 = 8192, too little, so
	// growth has to take the position into account.
	stream.Write("b", 1);
	EXPECT_EQ(10002u, stream.GetSize());
	EXPECT_GE(stream.GetCapacity(), 10002u);
	EXPECT_EQ('b', stream.GetBuffer()[10001]);
}

TEST(PtrStreamTest, EndFlagOnlyAfterAReadAtTheEnd)
{
	const uint8_t data[4] = {1, 2, 3, 4};
	CPtrStream stream(data, sizeof(data));
	uint8_t buffer[10] = {};
	EXPECT_EQ(4u, stream.Read(buffer, sizeof(buffer)));
	EXPECT_FALSE(stream.IsEOF());
	EXPECT_EQ(0u, stream.Read(buffer, sizeof(buffer)));
	EXPECT_TRUE(stream.IsEOF());
	stream.Seek(0, FromCurrent);
	EXPECT_FALSE(stream.IsEOF());
	stream.Seek(1, FromStart);
	// Three bytes are left from position 1: 2, 3 and 4. The missing highest byte reads as 0.
	EXPECT_EQ(0x00040302u, stream.Read32());
	EXPECT_EQ(0u, stream.Write(data, 4));
}

TEST(PtrStreamTest, PositionPastTheEndReadsNothing)
{
	const uint8_t data[4] = {1, 2, 3, 4};
	CPtrStream stream(data, sizeof(data));
	stream.Seek(100, FromStart);
	uint8_t buffer[4] = {};
	// Past the end the bytes left count as none; 4 - 100 in unsigned arithmetic would wrap to a
	// huge number.
	EXPECT_EQ(0u, stream.Read(buffer, sizeof(buffer)));
	EXPECT_TRUE(stream.IsEOF());
	stream.Seek(0, FromEnd);
	EXPECT_EQ(4u, stream.Tell());
}

TEST(ReadTextLineTest, LineEndings)
{
	struct Case
	{
		std::string input;
		std::vector<std::string> lines;
	};
	const Case cases[] = {
	    {"AB\r\nC", {"AB", "C"}},
	    {"one\ntwo\n", {"one", "two"}},
	    {"a\rb\r\n", {"ab"}},
	    {"\n\nx", {"", "", "x"}},
	};
	for(const auto& testCase : cases)
	{
		CPtrStream stream(testCase.input.data(), testCase.input.size());
		std::vector<std::string> lines;
		std::string line;
		while(!stream.IsEOF())
		{
			ReadTextLine(stream, line);
			// After a final line feed the end is not flagged yet, so one more call returns an
			// empty line together with the flag. That one is dropped; empty lines read before the
			// end are kept.
			if(stream.IsEOF() && line.empty())
			{
				break;
			}
			lines.push_back(line);
		}
		EXPECT_EQ(testCase.lines, lines) << testCase.input;
	}
}

TEST(ReadTextLineTest, EmptyStreamGivesAnEmptyLine)
{
	CPtrStream stream("", 0);
	// Old text shows that the line is cleared even when there is nothing to read.
	std::string line = "stale";
	ReadTextLine(stream, line);
	EXPECT_EQ("", line);
	EXPECT_TRUE(stream.IsEOF());

	TempFile file("");
	CStdStream fileStream(file.Path().c_str(), "rb");
	ReadTextLine(fileStream, line);
	EXPECT_EQ("", line);
}

TEST(ReadTextLineTest, LastLineOfAFile)
{
	TempFile file("first\r\nlast");
	CStdStream stream(file.Path().c_str(), "rb");
	std::string line;
	ReadTextLine(stream, line);
	EXPECT_EQ("first", line);
	ReadTextLine(stream, line);
	EXPECT_EQ("last", line);
	EXPECT_TRUE(stream.IsEOF());
}
