/*
 * Converts between UTF-8 and wide text through single code points: each loop decodes one, checks
 * it, and hands it to AppendUtf8 or AppendWide. Bad input never stops a conversion; it turns into
 * REPLACEMENT. The pointer overloads handle null and then forward to the string ones.
 */
#include "framework/StringConversion.h"
#include <cstdint>
#include <type_traits>

namespace
{
	const char32_t REPLACEMENT = 0xFFFD;

	// Expects a code already checked by the caller. U+20AC takes the three-byte branch and becomes
	// E2 82 AC.
	void AppendUtf8(std::string& output, char32_t code)
	{
		if(code < 0x80)
		{
			output += static_cast<char>(code);
		}
		else if(code < 0x800)
		{
			output += static_cast<char>(0xC0 | (code >> 6));
			output += static_cast<char>(0x80 | (code & 0x3F));
		}
		else if(code < 0x10000)
		{
			output += static_cast<char>(0xE0 | (code >> 12));
			output += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
			output += static_cast<char>(0x80 | (code & 0x3F));
		}
		else
		{
			output += static_cast<char>(0xF0 | (code >> 18));
			output += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
			output += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
			output += static_cast<char>(0x80 | (code & 0x3F));
		}
	}

	void AppendWide(std::wstring& output, char32_t code)
	{
		// Only a 16-bit wchar_t needs a pair: U+1F600 less 0x10000 is 0xF600, giving D83D and
		// DE00.
		if(sizeof(wchar_t) == 2 && code >= 0x10000)
		{
			code -= 0x10000;
			output += static_cast<wchar_t>(0xD800 | (code >> 10));
			output += static_cast<wchar_t>(0xDC00 | (code & 0x3FF));
		}
		else
		{
			output += static_cast<wchar_t>(code);
		}
	}

	bool IsSurrogate(char32_t code)
	{
		return code >= 0xD800 && code <= 0xDFFF;
	}
}

std::string Framework::WideToMultiByte(const wchar_t* text)
{
	if(!text)
	{
		return std::string();
	}
	return WideToMultiByte(std::wstring(text));
}

std::string Framework::WideToMultiByte(const std::wstring& text)
{
	std::string output;
	output.reserve(text.size());
	for(size_t i = 0; i < text.size(); i++)
	{
		char32_t code = static_cast<char32_t>(static_cast<std::make_unsigned<wchar_t>::type>(text[i]));
		if(sizeof(wchar_t) == 2 && code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size())
		{
			const char32_t low = static_cast<char16_t>(text[i + 1]);
			// The second unit is consumed only if it completes the pair; otherwise it gets its own
			// turn in the loop, and the lone high surrogate is replaced below.
			if(low >= 0xDC00 && low <= 0xDFFF)
			{
				code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
				i++;
			}
		}
		if(IsSurrogate(code) || code > 0x10FFFF)
		{
			code = REPLACEMENT;
		}
		AppendUtf8(output, code);
	}
	return output;
}

std::wstring Framework::MultiByteToWide(const char* text)
{
	if(!text)
	{
		return std::wstring();
	}
	return MultiByteToWide(std::string(text));
}

std::wstring Framework::MultiByteToWide(const std::string& text)
{
	std::wstring output;
	output.reserve(text.size());
	const size_t size = text.size();
	size_t i = 0;
	while(i < size)
	{
		const uint8_t lead = static_cast<uint8_t>(text[i]);
		if(lead < 0x80)
		{
			output += static_cast<wchar_t>(lead);
			i++;
			continue;
		}
		// A length still 0 after the tests marks a byte that can't start a sequence, such as a
		// stray 0x80. minimum is the smallest code that needs this many bytes.
		unsigned int length = 0;
		char32_t code = 0;
		char32_t minimum = 0;
		if((lead & 0xE0) == 0xC0)
		{
			length = 2;
			code = lead & 0x1F;
			minimum = 0x80;
		}
		else if((lead & 0xF0) == 0xE0)
		{
			length = 3;
			code = lead & 0x0F;
			minimum = 0x800;
		}
		else if((lead & 0xF8) == 0xF0)
		{
			length = 4;
			code = lead & 0x07;
			minimum = 0x10000;
		}
		// The size test comes before any follow byte is read, so a sequence cut off at the end is
		// invalid instead of being read past the text.
		bool valid = (length != 0) && (i + length <= size);
		for(unsigned int k = 1; valid && k < length; k++)
		{
			const uint8_t next = static_cast<uint8_t>(text[i + k]);
			if((next & 0xC0) != 0x80)
			{
				valid = false;
				break;
			}
			code = (code << 6) | (next & 0x3F);
		}
		// C0 80 decodes to 0, below the minimum of 0x80, and is refused as overlong. Both bytes
		// then fail separately, giving two replacements.
		if(valid && (code < minimum || code > 0x10FFFF || IsSurrogate(code)))
		{
			valid = false;
		}
		if(!valid)
		{
			// One replacement per bad byte keeps the rest of the text intact.
			output += static_cast<wchar_t>(REPLACEMENT);
			i++;
			continue;
		}
		AppendWide(output, code);
		i += length;
	}
	return output;
}
