/*
 * Checks the conversions between UTF-8 and wide text in both directions, on good, malformed and
 * null input. Expected wide text is written as code points and passed through Wide, so the same
 * expectations hold whether wchar_t has 16 or 32 bits.
 */
#include <gtest/gtest.h>
#include <string>
#include "framework/StringConversion.h"

using Framework::MultiByteToWide;
using Framework::WideToMultiByte;

namespace
{
	struct CONVERSION
	{
		const char* utf8;
		std::u32string codes;
	};

	std::wstring Wide(const std::u32string& codes)
	{
		std::wstring result;
		for(char32_t code : codes)
		{
			// With a 16-bit wchar_t, a code past U+FFFF becomes a surrogate pair: U+1F3AE leaves
			// 0xF3AE, which gives 0xD83C and 0xDFAE.
			if(sizeof(wchar_t) == 2 && code >= 0x10000)
			{
				result += static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
				result += static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
			}
			else
			{
				result += static_cast<wchar_t>(code);
			}
		}
		return result;
	}
}

TEST(StringConversionTest, RoundTripsEveryEncodingLength)
{
	const CONVERSION cases[] = {
	    {"", U""},
	    {"C:\\Games\\ps2.iso", U"C:\\Games\\ps2.iso"},
	    {"\xC3\xA9t\xC3\xA9", U"\u00E9t\u00E9"},
	    {"\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", U"\u30C6\u30B9\u30C8"},
	    {"\xF0\x9F\x8E\xAE", U"\U0001F3AE"},
	};
	for(const auto& c : cases)
	{
		EXPECT_EQ(MultiByteToWide(c.utf8), Wide(c.codes)) << c.utf8;
		EXPECT_EQ(WideToMultiByte(Wide(c.codes)), c.utf8) << c.utf8;
	}
}

TEST(StringConversionTest, MalformedInputBecomesReplacementCharacters)
{
	// A cut-off sequence, a stray continuation byte, an over-long slash and an
	// encoded surrogate: each bad byte gives one U+FFFD, good text survives.
	EXPECT_EQ(MultiByteToWide("a\xE3\x83"), Wide(U"a\uFFFD\uFFFD"));
	EXPECT_EQ(MultiByteToWide("\x80z"), Wide(U"\uFFFDz"));
	EXPECT_EQ(MultiByteToWide("\xC0\xAF"), Wide(U"\uFFFD\uFFFD"));
	EXPECT_EQ(MultiByteToWide("\xED\xA0\x80"), Wide(U"\uFFFD\uFFFD\uFFFD"));
	// A lone high surrogate (or, with 32-bit wchar_t, an out-of-range value).
	std::wstring bad = L"x";
	bad += static_cast<wchar_t>(0xD800);
	// EF BF BD is U+FFFD in UTF-8, so a bad unit is replaced in this direction too, and the x
	// before it stays.
	EXPECT_EQ(WideToMultiByte(bad), "x\xEF\xBF\xBD");
}

TEST(StringConversionTest, NullGivesEmptyText)
{
	EXPECT_EQ(WideToMultiByte(static_cast<const wchar_t*>(nullptr)), "");
	EXPECT_EQ(MultiByteToWide(static_cast<const char*>(nullptr)), L"");
}
