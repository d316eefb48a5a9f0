/*
 * Turns a path into a byte range of the image and hands that range out as a stream. GetFileRecord
 * walks the path table one component at a time to the last directory's first sector, then
 * FindInDirectory scans that directory's records for the file name. Directory sectors and file
 * data alike come through ReadBlock, which moves the position of the one shared stream. An opened
 * file keeps a reference to this object, so it must not outlive it.
 */
#include "ps2/disc/ISO9660.h"
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include "ps2/disc/ISO9660_Names.h"

using namespace ISO9660;

namespace
{
	Framework::CStream& CheckedStream(const std::unique_ptr<Framework::CStream>& stream)
	{
		if(!stream)
		{
			throw std::runtime_error("Null base stream supplied.");
		}
		return *stream;
	}
}

// Members are built in the order the class declares them, and each needs the one before:
// CheckedStream stops a null stream before the descriptor is read, and the descriptor gives the
// path table's sector.
CISO9660::CISO9660(std::unique_ptr<Framework::CStream> stream)
    : m_stream(std::move(stream))
    , m_volumeDescriptor(CheckedStream(m_stream))
    , m_pathTable(*m_stream, m_volumeDescriptor.GetLPathTableAddress())
{
}

CISO9660::~CISO9660() = default;

const CVolumeDescriptor& CISO9660::GetVolumeDescriptor() const
{
	return m_volumeDescriptor;
}

const CPathTable& CISO9660::GetPathTable() const
{
	return m_pathTable;
}

bool CISO9660::ReadBlock(uint64_t sector, void* buffer)
{
	uint64_t read = 0;
	// Keeps sector * BLOCK_SIZE within a signed 64-bit offset; a larger sector number skips the
	// read and the whole buffer is zeroed.
	if(sector <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) / BLOCK_SIZE)
	{
		m_stream->Seek(static_cast<int64_t>(sector * BLOCK_SIZE), Framework::FromStart);
		read = m_stream->Read(buffer, BLOCK_SIZE);
	}
	if(read < BLOCK_SIZE)
	{
		memset(static_cast<uint8_t*>(buffer) + read, 0, static_cast<size_t>(BLOCK_SIZE - read));
		return false;
	}
	return true;
}

bool CISO9660::GetFileRecord(const char* path, CDirectoryRecord& record)
{
	if(*path == '/' || *path == '\\')
	{
		path++;
	}
	unsigned int directory = m_pathTable.GetRootDirectoryNumber();
	std::string rest = path;
	size_t separator = std::string::npos;
	// "DATA/MAPS/A.BIN" steps into DATA, then MAPS, and leaves "A.BIN" in rest.
	while((separator = rest.find('/')) != std::string::npos)
	{
		directory = m_pathTable.FindDirectory(directory, rest.substr(0, separator));
		if(directory == 0)
		{
			return false;
		}
		rest.erase(0, separator + 1);
	}
	uint32_t location = 0;
	if(!m_pathTable.GetDirectoryLocation(directory, location))
	{
		return false;
	}
	return FindInDirectory(location, rest, record);
}

// The directory's length is that of its first record, "." itself; every
// sector of it is searched, records never crossing a sector's end.
bool CISO9660::FindInDirectory(uint32_t location, const std::string& name, CDirectoryRecord& record)
{
	uint8_t sector[BLOCK_SIZE];
	CDirectoryRecord self;
	if(!ReadBlock(location, sector) || !self.Read(sector, BLOCK_SIZE))
	{
		return false;
	}
	// Rounds up: 5,000 bytes take (5,000 + 2,047) / 2,048 = 3 sectors, of which the last is
	// searched for 904 bytes.
	uint64_t sectorCount = (static_cast<uint64_t>(self.GetDataLength()) + BLOCK_SIZE - 1) / BLOCK_SIZE;
	for(uint64_t index = 0; index < sectorCount; index++)
	{
		if(index != 0 && !ReadBlock(location + index, sector))
		{
			return false;
		}
		uint64_t left = static_cast<uint64_t>(self.GetDataLength()) - index * BLOCK_SIZE;
		size_t end = static_cast<size_t>(std::min<uint64_t>(left, BLOCK_SIZE));
		size_t offset = 0;
		CDirectoryRecord entry;
		// A zero length byte pads the rest of the sector.
		while(offset < end && sector[offset] != 0)
		{
			if(!entry.Read(sector + offset, BLOCK_SIZE - offset))
			{
				return false;
			}
			offset += entry.GetLength();
			// offset is already past this entry, so a subdirectory or another name leads on to the
			// next record; the first match wins.
			if(!entry.IsDirectory() && Names::FileNameMatches(entry.GetName(), name))
			{
				record = entry;
				return true;
			}
		}
	}
	return false;
}

std::unique_ptr<CFile> CISO9660::Open(const char* path)
{
	CDirectoryRecord record;
	if(!GetFileRecord(path, record))
	{
		return nullptr;
	}
	return std::make_unique<CFile>(*this, static_cast<uint64_t>(record.GetPosition()) * BLOCK_SIZE,
	                               record.GetDataLength());
}
