/*
 * Writes the collected members one after another, each as a local header, its name and its
 * deflated data, then the directory and the end record. A member's CRC and sizes are known only
 * once its data has been deflated, so its local header goes out with zeros in their place and is
 * overwritten afterwards. The same values are kept in an in-memory directory entry, and those
 * entries are written after the last member.
 */
#include "framework/ZipArchiveWriter.h"
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>
#include "framework/ZipDefs.h"
#include "framework/ZipDeflateStream.h"

using namespace Framework;
using namespace Framework::Zip;

namespace
{
	void WriteBytes(CStream& output, const void* data, size_t size)
	{
		if(size != 0 && output.Write(data, size) != size)
		{
			throw std::runtime_error("Error while writing to stream.");
		}
	}

	uint32_t CheckedSize(uint64_t value)
	{
		// Sizes and offsets are 32 bits in this form of the format.
		if(value > 0xFFFFFFFFULL)
		{
			throw std::runtime_error("Zip archive too large.");
		}
		return static_cast<uint32_t>(value);
	}
}

void CZipArchiveWriter::AddFile(CZipFile* file)
{
	m_files.emplace_back(file);
}

void CZipArchiveWriter::Write(CStream& output)
{
	struct DIRECTORY_ENTRY
	{
		std::string name;
		CENTRAL_DIRECTORY_FILE_HEADER header;
	};
	std::vector<DIRECTORY_ENTRY> directory;
	// The end record counts entries in 16 bits: 65536 members would be cast to 0 below.
	if(m_files.size() > 0xFFFF)
	{
		throw std::runtime_error("Zip archive too large.");
	}

	for(const auto& file : m_files)
	{
		std::string name = file->GetName();
		if(name.size() > 0xFFFF)
		{
			throw std::runtime_error("Zip archive too large.");
		}
		// Taken before the header is written: the directory needs the position of the header, not
		// of the data, and the header is rewritten here.
		uint32_t offset = CheckedSize(output.Tell());

		LOCAL_FILE_HEADER header = {};
		header.signature = LOCAL_FILE_HEADER_SIG;
		header.versionNeeded = VERSION_20;
		header.compressionMethod = METHOD_DEFLATE;
		header.fileNameLength = static_cast<uint16_t>(name.size());
		WriteBytes(output, &header, sizeof(header));
		WriteBytes(output, name.data(), name.size());

		{
			CZipDeflateStream deflateStream(output);
			file->Write(deflateStream);
			// Must come before the lengths are read, as zlib may hold back compressed data until
			// the stream is finished.
			deflateStream.Flush();
			header.crc = deflateStream.GetCrc();
			header.compressedSize = CheckedSize(deflateStream.GetCompressedLength());
			header.uncompressedSize = CheckedSize(deflateStream.GetUncompressedLength());
		}

		// Flushing before the seek lets a failed write of buffered data show.
		output.Flush();
		output.Seek(offset, FromStart);
		// Same size as the first copy, so it replaces exactly those bytes and leaves the name
		// after it intact.
		WriteBytes(output, &header, sizeof(header));
		output.Flush();
		// Back to the end, or the next member would overwrite this one's data.
		output.Seek(0, FromEnd);

		DIRECTORY_ENTRY entry;
		entry.name = name;
		CENTRAL_DIRECTORY_FILE_HEADER& record = entry.header;
		memset(&record, 0, sizeof(record));
		record.signature = CENTRAL_DIRECTORY_FILE_HEADER_SIG;
		record.versionMadeBy = VERSION_20;
		record.versionNeeded = VERSION_20;
		record.compressionMethod = METHOD_DEFLATE;
		record.crc = header.crc;
		record.compressedSize = header.compressedSize;
		record.uncompressedSize = header.uncompressedSize;
		record.fileNameLength = header.fileNameLength;
		record.fileStartOffset = offset;
		directory.push_back(entry);
	}

	uint32_t directoryStart = CheckedSize(output.Tell());
	for(const auto& entry : directory)
	{
		WriteBytes(output, &entry.header, sizeof(entry.header));
		WriteBytes(output, entry.name.data(), entry.name.size());
	}
	uint32_t directoryEnd = CheckedSize(output.Tell());

	END_OF_CENTRAL_DIR endRecord = {};
	endRecord.signature = END_OF_CENTRAL_DIR_SIG;
	endRecord.diskEntryCount = static_cast<uint16_t>(directory.size());
	endRecord.totalEntryCount = static_cast<uint16_t>(directory.size());
	// Covers the records and their names: a single member with a 5-character name gives 46 + 5 =
	// 51.
	endRecord.centralDirSize = directoryEnd - directoryStart;
	endRecord.centralDirOffset = directoryStart;
	WriteBytes(output, &endRecord, sizeof(endRecord));
	output.Flush();
}
