/*
 * Loads the whole path table into memory once, so that later directory lookups need no disc reads.
 * The constructor reads variable-length records one after another until a zero length byte. A
 * record's place in the vector gives its directory number, which children refer to as their
 * parent, so the records must keep their table order. The searches return such numbers, with 0
 * meaning not found.
 */
#include "ps2/disc/ISO9660_PathTable.h"
#include <stdexcept>
#include "ps2/disc/DiscBytes.h"
#include "ps2/disc/ISO9660_Names.h"

using namespace ISO9660;

namespace
{
	enum : uint64_t
	{
		SECTOR_SIZE = 0x800,
		RECORD_HEADER_SIZE = 8,
		// Parent numbers are 16 bits wide.
		MAX_RECORDS = 0xFFFF,
	};

	void ReadTableBytes(Framework::CStream& stream, void* buffer, uint64_t size)
	{
		if(stream.Read(buffer, size) != size)
		{
			throw std::runtime_error("ISO9660 path table runs past the end of the image.");
		}
	}
}

CPathTable::CPathTable(Framework::CStream& stream, uint32_t tableSector)
{
	// SECTOR_SIZE is 64 bits wide, so the product can't wrap at 32 bits even for the largest
	// sector number.
	stream.Seek(static_cast<int64_t>(tableSector * SECTOR_SIZE), Framework::FromStart);
	while(true)
	{
		uint8_t header[RECORD_HEADER_SIZE] = {};
		// The length byte is read alone because the table may end right after its closing zero,
		// with no full header to read.
		ReadTableBytes(stream, header, 1);
		if(header[0] == 0)
		{
			break;
		}
		if(m_records.size() == MAX_RECORDS)
		{
			throw std::runtime_error("ISO9660 path table holds too many directories.");
		}
		ReadTableBytes(stream, header + 1, RECORD_HEADER_SIZE - 1);
		RECORD record;
		record.nameLength = header[0];
		record.extendedAttributeLength = header[1];
		record.location = DiscBytes::Read32(header + 2);
		record.parentDirectory = DiscBytes::Read16(header + 6);
		// The name, and the padding byte that keeps the next record even.
		uint8_t name[256] = {};
		// A 5-byte name takes 6 bytes here and an 8-byte name takes 8; the longest, 255, takes 256
		// and just fits the buffer.
		uint64_t nameSize = record.nameLength + (record.nameLength & 1);
		ReadTableBytes(stream, name, nameSize);
		record.name.assign(reinterpret_cast<const char*>(name), record.nameLength);
		m_records.push_back(std::move(record));
	}
}

size_t CPathTable::GetRecordCount() const
{
	return m_records.size();
}

const CPathTable::RECORD& CPathTable::GetRecord(size_t index) const
{
	return m_records.at(index);
}

unsigned int CPathTable::GetRootDirectoryNumber() const
{
	for(size_t index = 0; index < m_records.size(); index++)
	{
		if(m_records[index].nameLength == 1)
		{
			return static_cast<unsigned int>(index + 1);
		}
	}
	return 0;
}

unsigned int CPathTable::FindDirectory(unsigned int parent, const std::string& name) const
{
	for(size_t index = 0; index < m_records.size(); index++)
	{
		const RECORD& record = m_records[index];
		// The parent must match too, as directories in different places may share a name.
		if(record.parentDirectory == parent && Names::EqualIgnoringCase(record.name, name))
		{
			return static_cast<unsigned int>(index + 1);
		}
	}
	return 0;
}

bool CPathTable::GetDirectoryLocation(unsigned int directoryNumber, uint32_t& location) const
{
	// Refusing 0 lets callers pass on a failed search's result, and keeps the subtraction below
	// from wrapping.
	if(directoryNumber == 0 || directoryNumber > m_records.size())
	{
		return false;
	}
	location = m_records[directoryNumber - 1].location;
	return true;
}
