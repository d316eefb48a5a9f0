/*
 * Converts 32-bit values to upper-case hexadecimal text and back; the parser throws when it can't
 * read a number.
 */
#include "mips/HexString.h"
#include <algorithm>
#include <exception>
#include <sstream>

std::string FormatHexString(uint32_t value, unsigned int width)
{
	static const char digits[] = "0123456789ABCDEF";
	unsigned int significant = 0;
	for(uint32_t rest = value; rest != 0; rest >>= 4)
	{
		significant++;
	}
	// The width pads, up to 8 digits, but never cuts: 0x1234 with width 2 stays "1234".
	unsigned int count = std::max(significant, std::min(width, 8U));
	std::string result(count, '0');
	for(unsigned int i = 0; i < count; i++)
	{
		result[count - 1 - i] = digits[(value >> (4 * i)) & 0xF];
	}
	return result;
}

std::wstring FormatHexWide(uint32_t value, unsigned int width)
{
	std::string narrow = FormatHexString(value, width);
	return std::wstring(narrow.begin(), narrow.end());
}

uint32_t ParseHexString(const std::string& text)
{
	std::istringstream stream(text);
	uint32_t value = 0;
	// Reading stops at the first character that isn't a hex digit, so "12G" gives 0x12; a value
	// over 32 bits fails.
	stream >> std::hex >> value;
	if(stream.fail())
	{
		throw std::exception();
	}
	return value;
}
