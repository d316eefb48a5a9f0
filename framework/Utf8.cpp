#include "framework/Utf8.h"
#include <cstdint>
#include <exception>

using namespace Framework;

namespace
{
	// Decoding errors are plain std::exception, as callers catch that.
	[[noreturn]] void ThrowBadSequence()
	{
		throw std::exception();
	}

	void AppendCodePoint(std::wstring& result, uint32_t codePoint)
	{
		if(sizeof(wchar_t) == 2 && codePoint >= 0x10000)
		{
			codePoint -= 0x10000;
			result += static_cast<wchar_t>(0xD800 + (codePoint >> 10));
			result += static_cast<wchar_t>(0xDC00 + (codePoint & 0x3FF));
		}
		else
		{
			result += static_cast<wchar_t>(codePoint);
		}
	}
}

std::wstring Framework::Utf8ToWide(const std::string& text)
{
	std::wstring result;
	result.reserve(text.size());
	size_t index = 0;
	while(index < text.size())
	{
		uint8_t lead = static_cast<uint8_t>(text[index++]);
		if(lead < 0x80)
		{
			result += static_cast<wchar_t>(lead);
			continue;
		}
		unsigned int followCount = 0;
		uint32_t codePoint = 0;
		uint32_t minimum = 0;
		if((lead & 0xE0) == 0xC0)
		{
			followCount = 1;
			codePoint = lead & 0x1F;
			minimum = 0x80;
		}
		else if((lead & 0xF0) == 0xE0)
		{
			followCount = 2;
			codePoint = lead & 0x0F;
			minimum = 0x800;
		}
		else if((lead & 0xF8) == 0xF0)
		{
			followCount = 3;
			codePoint = lead & 0x07;
			minimum = 0x10000;
		}
		else
		{
			ThrowBadSequence();
		}
		if(text.size() - index < followCount)
		{
			ThrowBadSequence();
		}
		for(unsigned int i = 0; i < followCount; i++)
		{
			uint8_t follow = static_cast<uint8_t>(text[index++]);
			if((follow & 0xC0) != 0x80)
			{
				ThrowBadSequence();
			}
			codePoint = (codePoint << 6) | (follow & 0x3F);
		}
		// Overlong forms could smuggle a '/' or a NUL past a check made on the
		// bytes; three-byte surrogates stay accepted, older files hold them.
		if(codePoint < minimum || codePoint > 0x10FFFF)
		{
			ThrowBadSequence();
		}
		AppendCodePoint(result, codePoint);
	}
	return result;
}

std::string Framework::WideToUtf8(const std::wstring& text)
{
	std::string result;
	result.reserve(text.size());
	for(size_t index = 0; index < text.size(); index++)
	{
		uint32_t codePoint = static_cast<uint32_t>(text[index]);
		if(sizeof(wchar_t) == 2 && codePoint >= 0xD800 && codePoint < 0xDC00 && index + 1 < text.size())
		{
			uint32_t low = static_cast<uint32_t>(text[index + 1]);
			if(low >= 0xDC00 && low < 0xE000)
			{
				codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
				index++;
			}
		}
		// Only a 32-bit wchar_t can hold more than U+10FFFF; such a value
		// becomes the replacement character rather than an invalid sequence.
		if(codePoint > 0x10FFFF)
		{
			codePoint = 0xFFFD;
		}
		if(codePoint < 0x80)
		{
			result += static_cast<char>(codePoint);
		}
		else if(codePoint < 0x800)
		{
			result += static_cast<char>(0xC0 | (codePoint >> 6));
			result += static_cast<char>(0x80 | (codePoint & 0x3F));
		}
		else if(codePoint < 0x10000)
		{
			result += static_cast<char>(0xE0 | (codePoint >> 12));
			result += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
			result += static_cast<char>(0x80 | (codePoint & 0x3F));
		}
		else
		{
			result += static_cast<char>(0xF0 | (codePoint >> 18));
			result += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
			result += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
			result += static_cast<char>(0x80 | (codePoint & 0x3F));
		}
	}
	return result;
}
