/*
 * Checks and indexes a code list sorted by length, then matches stream bits against it. The
 * constructor records where each length starts, and Decode uses that to compare only codes as long
 * as the bits read.
 */
#include "ps2/ipu/VLCTable.h"
#include <stdexcept>
#include "framework/BitStream.h"

using namespace MPEG2;

// Only the pointer is kept, so the entries must outlive the table.
CVLCTable::CVLCTable(const ENTRY* entries, uint32_t entryCount, uint32_t maxLength)
    : m_entries(entries)
    , m_entryCount(entryCount)
    , m_maxLength(maxLength)
    , m_indices(maxLength + 1, entryCount)
{
	for(uint32_t i = 0; i < entryCount; i++)
	{
		if(entries[i].length == 0 || entries[i].length > maxLength ||
		   (i != 0 && entries[i].length < entries[i - 1].length))
		{
			throw std::logic_error("Variable-length code table out of order.");
		}
	}
	uint32_t index = 0;
	for(uint32_t length = 1; length <= maxLength; length++)
	{
		while(index < entryCount && entries[index].length < length)
		{
			index++;
		}
		// With lengths 1, 3, 3, 4, length 2 gets index 1, an entry of length 3, so Decode's inner
		// loop compares nothing after two bits.
		m_indices[length] = index;
	}
}

uint32_t CVLCTable::Decode(Framework::CBitStream& stream) const
{
	uint32_t code = 0;
	for(uint32_t length = 1; length <= m_maxLength; length++)
	{
		code = (code << 1) | stream.GetBits(1);
		for(uint32_t i = m_indices[length]; i < m_entryCount && m_entries[i].length == length; i++)
		{
			if(m_entries[i].code == code)
			{
				return m_entries[i].value;
			}
		}
	}
	return 0;
}

const CVLCTable::ENTRY* CVLCTable::GetEntries() const
{
	return m_entries;
}

uint32_t CVLCTable::GetEntryCount() const
{
	return m_entryCount;
}

uint32_t CVLCTable::GetMaxLength() const
{
	return m_maxLength;
}
