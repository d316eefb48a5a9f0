/*
 * Trims blanks, drops a hexadecimal prefix and accumulates digits, giving up at the first bad
 * character.
 */
#include "ui_win32/debugger/HexAnswer.h"

std::optional<uint32_t> ParseHexAnswer(const std::wstring& text)
{
	size_t begin = text.find_first_not_of(L" \t");
	if(begin == std::wstring::npos)
	{
		return std::nullopt;
	}
	size_t end = text.find_last_not_of(L" \t") + 1;
	// A bare "0x" keeps its prefix and then fails on the x.
	if((end - begin) > 2 && text[begin] == L'0' && (text[begin + 1] == L'x' || text[begin + 1] == L'X'))
	{
		begin += 2;
	}
	size_t count = end - begin;
	// Eight digits fill 32 bits, so the shift below loses nothing.
	if(count == 0 || count > 8)
	{
		return std::nullopt;
	}
	uint32_t value = 0;
	for(size_t i = begin; i < end; i++)
	{
		wchar_t c = text[i];
		uint32_t digit = 0;
		if(c >= L'0' && c <= L'9')
			digit = c - L'0';
		else if(c >= L'a' && c <= L'f')
			digit = c - L'a' + 10;
		else if(c >= L'A' && c <= L'F')
			digit = c - L'A' + 10;
		else
			return std::nullopt;
		// "1F" gives 1, then 16 + 15 = 31.
		value = (value << 4) | digit;
	}
	return value;
}
