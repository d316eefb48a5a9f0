/*
 * Feeds ParseHexAnswer a table of typed answers: surrounding blanks, an optional 0x and either
 * letter case still give a value, while empty, signed, split or over-32-bit text gives none.
 */
#include <gtest/gtest.h>
#include "ui_win32/debugger/HexAnswer.h"

TEST(HexAnswerTest, OnlyWholeHexadecimalAnswersGiveAValue)
{
	struct
	{
		const wchar_t* text;
		bool valid;
		uint32_t value;
	} cases[] = {
	    {L"100000", true, 0x100000},
	    {L"0x00100010", true, 0x100010},
	    {L"  deadBEEF ", true, 0xDEADBEEF},
	    {L"0", true, 0},
	    {L"FFFFFFFF", true, 0xFFFFFFFF},
	    {L"", false, 0},
	    {L"   ", false, 0},
	    {L"0x", false, 0},
	    {L"12zz", false, 0},
	    {L"1 2", false, 0},
	    {L"-4", false, 0},
	    {L"100000000", false, 0},
	};
	for(const auto& c : cases)
	{
		auto value = ParseHexAnswer(c.text);
		EXPECT_EQ(c.valid, value.has_value()) << "'" << std::wstring(c.text).size() << "'";
		// The optional is read only when it holds a value; a wrong refusal has already failed
		// above.
		if(c.valid && value)
		{
			EXPECT_EQ(c.value, *value);
		}
	}
}
