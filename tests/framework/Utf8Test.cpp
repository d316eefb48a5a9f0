#include <gtest/gtest.h>
#include <exception>
#include <string>
#include "framework/Utf8.h"

using namespace Framework;

namespace
{
	std::wstring Wide(std::initializer_list<uint32_t> units)
	{
		std::wstring result;
		for(uint32_t unit : units)
		{
			result += static_cast<wchar_t>(unit);
		}
		return result;
	}
}

TEST(Utf8Test, ConvertsBothWays)
{
	struct
	{
		std::string utf8;
		std::wstring wide;
	} cases[] = {
	    {"", L""},
	    {"Config.xml", L"Config.xml"},
	    {"\xC3\xA9", Wide({0xE9})},
	    {"\xC2\x80\xDF\xBF", Wide({0x80, 0x7FF})},
	    {"\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBF", Wide({0x800, 0x20AC, 0xFFFF})},
	    {"a\xE6\x97\xA5z", Wide({'a', 0x65E5, 'z'})},
	    // Beyond U+FFFF: a surrogate pair where wchar_t has 16 bits.
	    {"\xF0\x9F\x98\x80", sizeof(wchar_t) == 2 ? Wide({0xD83D, 0xDE00}) : Wide({0x1F600})},
	    {"\xF4\x8F\xBF\xBF", sizeof(wchar_t) == 2 ? Wide({0xDBFF, 0xDFFF}) : Wide({0x10FFFF})},
	};
	for(const auto& entry : cases)
	{
		EXPECT_EQ(Utf8ToWide(entry.utf8), entry.wide) << entry.utf8;
		EXPECT_EQ(WideToUtf8(entry.wide), entry.utf8) << entry.utf8;
	}
}

TEST(Utf8Test, LoneSurrogatesPassOneByOne)
{
	// Written unit by unit, as files of older versions hold them.
	EXPECT_EQ(WideToUtf8(Wide({0xD800, 'x'})), "\xED\xA0\x80x");
	EXPECT_EQ(WideToUtf8(Wide({0xDC00})), "\xED\xB0\x80");
	EXPECT_EQ(Utf8ToWide("\xED\xA0\x80x"), Wide({0xD800, 'x'}));
}

TEST(Utf8Test, MalformedTextFails)
{
	const char* cases[] = {
	    "\xE9",             // a lead byte cut off at the end
	    "a\xC3",            // likewise
	    "\xE2\x82",         // likewise
	    "\x80",             // a follow byte alone
	    "\xC3\x41",         // a follow byte that isn't one
	    "\xE2\x28\xA1",     // likewise, in a three-byte form
	    "\xC0\xAF",         // an overlong '/'
	    "\xE0\x80\x80",     // an overlong NUL
	    "\xF0\x8F\xBF\xBF", // an overlong U+FFFF
	    "\xF4\x90\x80\x80", // beyond U+10FFFF
	    "\xF8\x88\x80\x80\x80",
	    "\xFF",
	};
	for(const char* text : cases)
	{
		EXPECT_THROW(Utf8ToWide(text), std::exception) << text;
	}
}
