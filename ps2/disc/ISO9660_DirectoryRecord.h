#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ISO9660
{
	// One entry of a directory's extent: a file or a subdirectory.
	class CDirectoryRecord
	{
	public:
		enum : uint8_t
		{
			FLAG_DIRECTORY = 0x02,
		};
		enum : size_t
		{
			NAME_OFFSET = 33,
		};

		CDirectoryRecord() = default;

		// Takes the record at the start of bytes, of which available are in
		// the sector. False when its length byte is 0 (the sector's padding)
		// or the record doesn't fit: its name past its length, or its length
		// past the sector.
		bool Read(const uint8_t* bytes, size_t available);

		uint8_t GetLength() const;
		uint8_t GetExtendedAttributeLength() const;
		uint32_t GetPosition() const;
		uint32_t GetDataLength() const;
		uint8_t GetFlags() const;
		bool IsDirectory() const;
		const std::string& GetName() const;

	private:
		uint8_t m_length = 0;
		uint8_t m_extendedAttributeLength = 0;
		uint32_t m_position = 0;
		uint32_t m_dataLength = 0;
		uint8_t m_flags = 0;
		std::string m_name;
	};
}
