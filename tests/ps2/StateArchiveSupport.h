#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Reading a state archive's bytes as the zip format lays them out, without
// the program's own reader: member order is what the reader does not show.
namespace StateArchiveSupport
{
	// A member as the local headers give it.
	struct LOCAL_MEMBER
	{
		std::string name;
		uint32_t offset;
		uint32_t dataOffset;
		uint32_t compressedSize;
		uint32_t size;
	};

	inline uint32_t Word(const std::string& bytes, size_t offset)
	{
		uint32_t value = 0;
		memcpy(&value, bytes.data() + offset, 4);
		return value;
	}

	inline uint16_t Half(const std::string& bytes, size_t offset)
	{
		uint16_t value = 0;
		memcpy(&value, bytes.data() + offset, 2);
		return value;
	}

	// Walks the archive from its start, one local header after the other.
	inline std::vector<LOCAL_MEMBER> ReadLocalHeaders(const std::string& bytes)
	{
		std::vector<LOCAL_MEMBER> members;
		size_t offset = 0;
		while(offset + 30 <= bytes.size() && Word(bytes, offset) == 0x04034B50)
		{
			LOCAL_MEMBER member;
			uint16_t nameLength = Half(bytes, offset + 26);
			uint16_t extraLength = Half(bytes, offset + 28);
			member.name = bytes.substr(offset + 30, nameLength);
			member.offset = static_cast<uint32_t>(offset);
			member.dataOffset = static_cast<uint32_t>(offset + 30 + nameLength + extraLength);
			member.compressedSize = Word(bytes, offset + 18);
			member.size = Word(bytes, offset + 22);
			members.push_back(member);
			offset = member.dataOffset + member.compressedSize;
		}
		return members;
	}
}
