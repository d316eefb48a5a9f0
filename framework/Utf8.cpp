#include <cstdint>
#include <exception>
#include "framework/StringConversion.h"
#include "framework/Utf8.h"

using namespace Framework;

// One codec behind two policies: the preference and path helpers refuse
// malformed text, the window-text helpers replace it.
namespace
{
	const uint32_t REPLACEMENT = 0xFFFD;

	bool IsSurrogate(uint32_t codePoint)
	{
		return codePoint >= 0xD800 && codePoint <= 0xDFFF;
	}

	// Decodes the sequence at index; false (index unchanged) when it is
	// malformed. Overlong forms could smuggle a '/' or a NUL past a check
	// made on the bytes, so they are malformed too.
	bool DecodeSequence(const std::string& text, size_t& index, uint32_t& codePoint, bool allowSurrogates)
	{
		uint8_t lead = static_cast<uint8_t>(text[index]);
		if(lead < 0x80)
		{
			codePoint = lead;
			index++;
			return true;
		}
		unsigned int followCount = 0;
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
			return false;
		}
		if(text.size() - index - 1 < followCount)
		{
			return false;
		}
		for(unsigned int i = 1; i <= followCount; i++)
		{
			uint8_t follow = static_cast<uint8_t>(text[index + i]);
			if((follow & 0xC0) != 0x80)
			{
				return false;
			}
			codePoint = (codePoint << 6) | (follow & 0x3F);
		}
		if(codePoint < minimum || codePoint > 0x10FFFF || (!allowSurrogates && IsSurrogate(codePoint)))
		{
			return false;
		}
		index += followCount + 1;
		return true;
	}

	void AppendWide(std::wstring& result, uint32_t codePoint)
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

	void AppendUtf8(std::string& result, uint32_t codePoint)
	{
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

	// Surrogate pairs become one code point; lone surrogates stay as they
	// are or become U+FFFD. Only a 32-bit wchar_t can hold more than
	// U+10FFFF, which becomes U+FFFD either way.
	std::string EncodeWide(const std::wstring& text, bool replaceLoneSurrogates)
	{
		std::string result;
		result.reserve(text.size());
		for(size_t index = 0; index < text.size(); index++)
		{
			auto codePoint = static_cast<uint32_t>(text[index]);
			if(sizeof(wchar_t) == 2 && codePoint >= 0xD800 && codePoint < 0xDC00 && index + 1 < text.size())
			{
				auto low = static_cast<uint32_t>(text[index + 1]);
				if(low >= 0xDC00 && low < 0xE000)
				{
					codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
					index++;
				}
			}
			if(codePoint > 0x10FFFF || (replaceLoneSurrogates && IsSurrogate(codePoint)))
			{
				codePoint = REPLACEMENT;
			}
			AppendUtf8(result, codePoint);
		}
		return result;
	}
}

std::wstring Framework::Utf8ToWide(const std::string& text)
{
	std::wstring result;
	result.reserve(text.size());
	size_t index = 0;
	while(index < text.size())
	{
		uint32_t codePoint = 0;
		// Three-byte surrogates stay accepted: older files hold them.
		if(!DecodeSequence(text, index, codePoint, true))
		{
			throw std::exception();
		}
		AppendWide(result, codePoint);
	}
	return result;
}

std::string Framework::WideToUtf8(const std::wstring& text)
{
	return EncodeWide(text, false);
}

std::wstring Framework::MultiByteToWide(const std::string& text)
{
	std::wstring result;
	result.reserve(text.size());
	size_t index = 0;
	while(index < text.size())
	{
		uint32_t codePoint = 0;
		if(DecodeSequence(text, index, codePoint, false))
		{
			AppendWide(result, codePoint);
		}
		else
		{
			// One replacement per bad byte keeps the rest of the text intact.
			AppendWide(result, REPLACEMENT);
			index++;
		}
	}
	return result;
}

std::wstring Framework::MultiByteToWide(const char* text)
{
	return text != nullptr ? MultiByteToWide(std::string(text)) : std::wstring();
}

std::string Framework::WideToMultiByte(const std::wstring& text)
{
	return EncodeWide(text, true);
}

std::string Framework::WideToMultiByte(const wchar_t* text)
{
	return text != nullptr ? WideToMultiByte(std::wstring(text)) : std::string();
}
