#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include "framework/Stream.h"

namespace ISO9660
{
	// The type-L path table: every directory of the disc with its parent,
	// in table order. Directory number k (1-based) is the record of index
	// k - 1.
	class CPathTable
	{
	public:
		struct RECORD
		{
			uint8_t nameLength = 0;
			uint8_t extendedAttributeLength = 0;
			uint32_t location = 0;
			uint16_t parentDirectory = 0;
			std::string name;
		};

		// Reads the records from the table's first sector on, up to the
		// record whose name length is 0. Throws when the table runs past
		// the image's end or holds more directories than a parent number
		// can name.
		CPathTable(Framework::CStream& stream, uint32_t tableSector);

		size_t GetRecordCount() const;
		const RECORD& GetRecord(size_t index) const;

		// The first record whose name length is 1; 0 when there is none.
		unsigned int GetRootDirectoryNumber() const;
		// The first directory, in table order, under parent whose name is
		// name ignoring case; 0 when there is none.
		unsigned int FindDirectory(unsigned int parent, const std::string& name) const;
		// The directory's first sector; false for a number without a record.
		bool GetDirectoryLocation(unsigned int directoryNumber, uint32_t& location) const;

	private:
		std::vector<RECORD> m_records;
	};
}
