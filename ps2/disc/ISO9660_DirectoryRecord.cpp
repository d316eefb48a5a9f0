/*
 * Decodes one directory record from raw sector bytes into fields that the getters then return.
 * Read makes all its checks before the first assignment, so a refused record leaves the object as
 * it was.
 */
#include "ps2/disc/ISO9660_DirectoryRecord.h"
#include "ps2/disc/DiscBytes.h"

using namespace ISO9660;

namespace
{
	enum : size_t
	{
		EXTENDED_ATTRIBUTE_LENGTH_OFFSET = 1,
		POSITION_OFFSET = 2,
		DATA_LENGTH_OFFSET = 10,
		FLAGS_OFFSET = 25,
		NAME_LENGTH_OFFSET = 32,
	};
}

bool CDirectoryRecord::Read(const uint8_t* bytes, size_t available)
{
	if(available == 0)
	{
		return false;
	}
	uint8_t length = bytes[0];
	// At least 33 bytes must be there, which covers every fixed field read below, the last being
	// the name length at offset 32.
	if(length < NAME_OFFSET || length > available)
	{
		return false;
	}
	uint8_t nameLength = bytes[NAME_LENGTH_OFFSET];
	// A record of 34 bytes has room for a name of one byte; a name length of 2 is refused.
	if(NAME_OFFSET + nameLength > length)
	{
		return false;
	}
	m_length = length;
	m_extendedAttributeLength = bytes[EXTENDED_ATTRIBUTE_LENGTH_OFFSET];
	m_position = DiscBytes::Read32(bytes + POSITION_OFFSET);
	m_dataLength = DiscBytes::Read32(bytes + DATA_LENGTH_OFFSET);
	m_flags = bytes[FLAGS_OFFSET];
	// The length is given because the name has no terminator and may itself hold a zero byte, as
	// the "." entry's does.
	m_name.assign(reinterpret_cast<const char*>(bytes + NAME_OFFSET), nameLength);
	return true;
}

uint8_t CDirectoryRecord::GetLength() const
{
	return m_length;
}

uint8_t CDirectoryRecord::GetExtendedAttributeLength() const
{
	return m_extendedAttributeLength;
}

uint32_t CDirectoryRecord::GetPosition() const
{
	return m_position;
}

uint32_t CDirectoryRecord::GetDataLength() const
{
	return m_dataLength;
}

uint8_t CDirectoryRecord::GetFlags() const
{
	return m_flags;
}

bool CDirectoryRecord::IsDirectory() const
{
	return (m_flags & FLAG_DIRECTORY) != 0;
}

const std::string& CDirectoryRecord::GetName() const
{
	return m_name;
}
