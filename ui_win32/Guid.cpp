/*
 * Converts GUIDs to and from their fixed 36-character text. Both directions treat the first three
 * groups as numbers and the last two as single bytes in order, so a GUID written here reads back
 * unchanged.
 */
#include "ui_win32/Guid.h"
#include <cstdio>
#include <stdexcept>

namespace
{
	const size_t GUID_TEXT_LENGTH = 36;
	// Where the groups of hexadecimal digits start and how many digits each
	// holds; a dash follows every group but the last.
	const size_t GROUP_START[] = {0, 9, 14, 19, 24};
	const size_t GROUP_DIGITS[] = {8, 4, 4, 4, 12};

	int HexDigitValue(char digit)
	{
		if(digit >= '0' && digit <= '9')
		{
			return digit - '0';
		}
		if(digit >= 'A' && digit <= 'F')
		{
			return digit - 'A' + 10;
		}
		if(digit >= 'a' && digit <= 'f')
		{
			return digit - 'a' + 10;
		}
		return -1;
	}

	// Each digit shifts the value left by four bits: "1F" gives 1, then 31. The longest group has
	// 12 digits, or 48 bits, which fits. A dash in the wrong place fails here as a non-digit.
	uint64_t ReadGroup(const std::string& text, size_t start, size_t digits)
	{
		uint64_t value = 0;
		for(size_t i = 0; i < digits; i++)
		{
			int digit = HexDigitValue(text[start + i]);
			if(digit < 0)
			{
				throw std::runtime_error("Invalid GUID text.");
			}
			value = (value << 4) | static_cast<uint64_t>(digit);
		}
		return value;
	}
}

// Going through the text keeps the stream's own number formatting out of the digits.
void WriteGuid(std::ostream& stream, const GUID& guid)
{
	stream << GuidToString(guid);
}

std::string GuidToString(const GUID& guid)
{
	char text[GUID_TEXT_LENGTH + 1];
	snprintf(text, sizeof(text), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
	         static_cast<unsigned int>(guid.Data1), static_cast<unsigned int>(guid.Data2),
	         static_cast<unsigned int>(guid.Data3), guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
	         guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
	return text;
}

GUID ReadGuid(const std::string& text)
{
	// Checked first, because the indexing below relies on all 36 characters being there.
	if(text.size() != GUID_TEXT_LENGTH)
	{
		throw std::runtime_error("Invalid GUID text.");
	}
	for(size_t group = 0; group < 4; group++)
	{
		// The dashes belong at 8, 13, 18 and 23.
		if(text[GROUP_START[group] + GROUP_DIGITS[group]] != '-')
		{
			throw std::runtime_error("Invalid GUID text.");
		}
	}
	GUID guid;
	guid.Data1 = static_cast<uint32_t>(ReadGroup(text, GROUP_START[0], GROUP_DIGITS[0]));
	guid.Data2 = static_cast<uint16_t>(ReadGroup(text, GROUP_START[1], GROUP_DIGITS[1]));
	guid.Data3 = static_cast<uint16_t>(ReadGroup(text, GROUP_START[2], GROUP_DIGITS[2]));
	uint64_t first = ReadGroup(text, GROUP_START[3], GROUP_DIGITS[3]);
	uint64_t last = ReadGroup(text, GROUP_START[4], GROUP_DIGITS[4]);
	guid.Data4[0] = static_cast<uint8_t>(first >> 8);
	guid.Data4[1] = static_cast<uint8_t>(first);
	for(int i = 0; i < 6; i++)
	{
		// Highest byte first: the shift runs from 40 down to 0, so "0123456789AB" puts 01 in
		// Data4[2] and AB in Data4[7].
		guid.Data4[2 + i] = static_cast<uint8_t>(last >> (8 * (5 - i)));
	}
	return guid;
}
