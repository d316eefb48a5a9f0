#include "framework/ZipArchiveReader.h"
#include <algorithm>
#include <cstring>
#include <regex>
#include <stdexcept>
#include <vector>
#include "framework/ZipInflateStream.h"

using namespace Framework;
using namespace Framework::Zip;

namespace
{
	// The end record sits at most a maximal comment away from the end.
	const uint64_t END_RECORD_SEARCH_SIZE = sizeof(END_OF_CENTRAL_DIR) + 0xFFFF;

	uint32_t ReadLittleEndian32(const uint8_t* bytes)
	{
		return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
		       (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
	}

	bool ReadExactly(CStream& stream, void* buffer, uint64_t size)
	{
		return size == 0 || stream.Read(buffer, size) == size;
	}
}

CZipArchiveReader::CZipArchiveReader(CStream& input)
    : m_input(input)
{
	ReadCentralDirectory();
}

void CZipArchiveReader::ReadCentralDirectory()
{
	uint64_t length = m_input.GetLength();
	if(length < sizeof(END_OF_CENTRAL_DIR))
	{
		throw std::runtime_error("No directory header found in stream.");
	}

	// Search the tail for the signature, from the last place an end record
	// fits towards the start; only bytes actually read are looked at.
	uint64_t tailSize = std::min(length, END_RECORD_SEARCH_SIZE);
	uint64_t tailStart = length - tailSize;
	std::vector<uint8_t> tail(static_cast<size_t>(tailSize));
	m_input.Seek(static_cast<int64_t>(tailStart), FromStart);
	if(!ReadExactly(m_input, tail.data(), tailSize))
	{
		throw std::runtime_error("No directory header found in stream.");
	}
	size_t recordIndex = tail.size() - sizeof(END_OF_CENTRAL_DIR);
	while(ReadLittleEndian32(tail.data() + recordIndex) != END_OF_CENTRAL_DIR_SIG)
	{
		if(recordIndex == 0)
		{
			throw std::runtime_error("No directory header found in stream.");
		}
		recordIndex--;
	}
	END_OF_CENTRAL_DIR endRecord;
	memcpy(&endRecord, tail.data() + recordIndex, sizeof(endRecord));
	uint64_t endRecordPosition = tailStart + recordIndex;

	uint64_t directoryEnd = static_cast<uint64_t>(endRecord.centralDirOffset) + endRecord.centralDirSize;
	if(directoryEnd > endRecordPosition)
	{
		throw std::runtime_error("Error while reading directory entry.");
	}

	m_input.Seek(endRecord.centralDirOffset, FromStart);
	uint64_t position = endRecord.centralDirOffset;
	for(unsigned int i = 0; i < endRecord.diskEntryCount; i++)
	{
		CENTRAL_DIRECTORY_FILE_HEADER header;
		if(directoryEnd - position < sizeof(header) || !ReadExactly(m_input, &header, sizeof(header)) ||
		   header.signature != CENTRAL_DIRECTORY_FILE_HEADER_SIG)
		{
			throw std::runtime_error("Error while reading directory entry.");
		}
		position += sizeof(header);
		std::string name(header.fileNameLength, '\0');
		if(directoryEnd - position < header.fileNameLength || !ReadExactly(m_input, &name[0], header.fileNameLength))
		{
			throw std::runtime_error("Error while reading directory entry.");
		}
		position += header.fileNameLength;
		if(!name.empty())
		{
			m_files[name] = header;
		}
	}
}

CZipArchiveReader::StreamPtr CZipArchiveReader::OpenMember(const char* name)
{
	if(m_isLocked)
	{
		throw std::runtime_error("Stream already locked.");
	}
	auto file = m_files.find(name);
	if(file == m_files.end())
	{
		throw std::runtime_error("File not found.");
	}
	const CENTRAL_DIRECTORY_FILE_HEADER& record = file->second;

	LOCAL_FILE_HEADER header;
	m_input.Seek(record.fileStartOffset, FromStart);
	if(!ReadExactly(m_input, &header, sizeof(header)) || header.signature != LOCAL_FILE_HEADER_SIG)
	{
		throw std::runtime_error("Error in zip archive.");
	}
	m_input.Seek(header.fileNameLength + header.extraFieldLength, FromCurrent);
	if(header.compressionMethod != METHOD_DEFLATE)
	{
		throw std::runtime_error("Unsupported compression method.");
	}
	// Copied one by one: the packed fields can't bind to references.
	uint32_t compressedSize = header.compressedSize;
	if(compressedSize == 0)
	{
		compressedSize = record.compressedSize;
	}

	// The directory's CRC and size are checked as the member is read, so
	// damaged data can't be restored into the machine unnoticed.
	CZipInflateStream::EXPECTED expected = {record.crc, record.uncompressedSize};
	auto stream = new CZipInflateStream(m_input, compressedSize, expected);
	m_isLocked = true;
	return StreamPtr(stream, [this](CStream* member) { ReleaseMember(member); });
}

void CZipArchiveReader::ReleaseMember(CStream* stream)
{
	if(!m_isLocked)
	{
		throw std::runtime_error("Stream not locked.");
	}
	delete stream;
	m_isLocked = false;
}

CZipArchiveReader::FileNameList CZipArchiveReader::ListMemberNames(const char* pattern) const
{
	auto flags = std::regex::ECMAScript;
#ifdef __GLIBCXX__
	// The breadth-first matcher: the default one recurses once per character
	// and would overflow the stack on a long member name.
	flags |= std::regex_constants::__polynomial;
#endif
	std::regex expression(pattern, flags);
	FileNameList names;
	for(const auto& file : m_files)
	{
		if(std::regex_match(file.first, expression))
		{
			names.push_back(file.first);
		}
	}
	return names;
}
