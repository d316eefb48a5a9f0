/*
 * Checks hexadecimal formatting, in narrow and wide text, and parsing of 32-bit values, including
 * input that must be rejected.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <exception>
#include <string>
#include "mips/HexString.h"

TEST(HexStringTest, FormatHexString)
{
	struct
	{
		uint32_t value;
		// A minimum digit count, capped at eight: 0x1A gives 0000001A for both 8 and 12, and zero
		// at width 0 gives no digits.
		unsigned int width;
		const char* expected;
	} cases[] = {
	    {0x1A, 2, "1A"},
	    {0x1A, 1, "1A"},
	    {0x1A, 8, "0000001A"},
	    {0x1A, 12, "0000001A"},
	    {0, 0, ""},
	    {0, 1, "0"},
	    {0, 8, "00000000"},
	    {0xDEADBEEF, 0, "DEADBEEF"},
	    {0x00ABCDEF, 4, "ABCDEF"},
	    {0xFFFFFFFF, 8, "FFFFFFFF"},
	};
	for(const auto& c : cases)
	{
		EXPECT_EQ(c.expected, FormatHexString(c.value, c.width)) << c.value << " " << c.width;
		EXPECT_EQ(std::wstring(c.expected, c.expected + strlen(c.expected)), FormatHexWide(c.value, c.width));
	}
}

TEST(HexStringTest, ParseHexString)
{
	EXPECT_EQ(0x0010A3F0U, ParseHexString("0010A3F0"));
	EXPECT_EQ(0xDEADBEEFU, ParseHexString("deadbeef"));
	EXPECT_EQ(0x1AU, ParseHexString("1A"));
	EXPECT_EQ(0U, ParseHexString("00000000"));
	EXPECT_EQ(0x12U, ParseHexString("12zz"));
}

TEST(HexStringTest, ParseHexStringFailsOnTextThatHoldsNoNumber)
{
	// The last text is 2^32, one more than 32 bits can hold.
	for(const char* text : {"", "zz", " ", "100000000"})
	{
		EXPECT_THROW(ParseHexString(text), std::exception) << '"' << text << '"';
	}
}
