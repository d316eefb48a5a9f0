/*
 * Checks the conversion between a GUID and its text, and the comparisons of GUIDs. One table
 * serves both directions: each GUID must give its text through the string and the stream function,
 * and each text must read back to the same sixteen bytes. Further tests cover malformed texts and
 * the byte order used for sorting.
 */
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include "SimulatedInput.h"
#include "ui_win32/Guid.h"

namespace
{
	struct GUIDTEXT
	{
		GUID guid;
		const char* text;
	};

	const GUIDTEXT g_guidTexts[] = {
	    {{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}, "00000000-0000-0000-0000-000000000000"},
	    // DirectInput's system keyboard, the device of every keyboard binding.
	    {{0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}},
	     "6F1D2B61-D5A0-11CF-BFC7-444553540000"},
	    {{0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
	     "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"},
	    // Small fields are zero-filled to their widths.
	    {{0x00000A0B, 0x000C, 0x0D00, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}},
	     "00000A0B-000C-0D00-0102-030405060708"},
	};
}

TEST(GuidTest, TextIsUpperCaseEightFourFourFourTwelve)
{
	for(const auto& entry : g_guidTexts)
	{
		EXPECT_EQ(entry.text, GuidToString(entry.guid));
		std::ostringstream stream;
		WriteGuid(stream, entry.guid);
		EXPECT_EQ(entry.text, stream.str());
	}
}

TEST(GuidTest, TextReadsBackToTheSameBytes)
{
	for(const auto& entry : g_guidTexts)
	{
		GUID read = ReadGuid(entry.text);
		// Compares the raw bytes, so this check doesn't depend on GuidEquals.
		EXPECT_EQ(0, memcmp(&read, &entry.guid, sizeof(GUID))) << entry.text;
		EXPECT_EQ(entry.text, GuidToString(ReadGuid(GuidToString(entry.guid))));
	}
	// Lower-case digits read too.
	GUID keyboard = ReadGuid("6f1d2b61-d5a0-11cf-bfc7-444553540000");
	EXPECT_TRUE(GuidEquals(TestSupport::SysKeyboardGuid(), keyboard));
}

TEST(GuidTest, MalformedTextThrows)
{
	// The texts starting with a plus sign or a space have the right length, but common number
	// readers such as strtoul would accept them, so each character must be checked.
	const char* const texts[] = {
	    "",
	    "6F1D2B61-D5A0-11CF-BFC7-44455354000",   // short
	    "6F1D2B61-D5A0-11CF-BFC7-4445535400000", // long
	    "6F1D2B61D5A0-11CF-BFC7-444553540000",   // a dash missing
	    "6F1D2B61_D5A0-11CF-BFC7-444553540000",  // not a dash
	    "6F1D2B61-D5A0-11CF-BFC7-44455354000G",  // not hexadecimal
	    "6F1D2B6-1D5A0-11CF-BFC7-444553540000",  // dash in the wrong place
	    "+F1D2B61-D5A0-11CF-BFC7-444553540000",
	    " F1D2B61-D5A0-11CF-BFC7-444553540000",
	    "{6F1D2B61-D5A0-11CF-BFC7-444553540000}",
	};
	for(const char* text : texts)
	{
		EXPECT_THROW(ReadGuid(text), std::exception) << text;
	}
}

TEST(GuidTest, OrderIsTheBytesFromTheFirst)
{
	// Data1 is stored low byte first, so 0x00000100 comes before 0x00000001.
	GUID first = {0x00000100, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
	// In memory this starts with 01, while the GUID above starts with 00 01, so the first byte
	// already decides.
	GUID second = {0x00000001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
	GUID third = {0x00000001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
	GuidLess less;
	EXPECT_TRUE(less(first, second));
	EXPECT_FALSE(less(second, first));
	EXPECT_TRUE(less(second, third));
	// A GUID must not come before itself, or ordered containers would fail to recognise equal
	// keys.
	EXPECT_FALSE(less(third, third));
	EXPECT_TRUE(GuidEquals(third, third));
	EXPECT_FALSE(GuidEquals(second, third));
}
