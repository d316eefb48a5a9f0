/*
 * Checks the text that CRegViewText makes from a MIPSCPUSTATE, page by page. A test fills in a
 * state, asks for one page, splits it with Lines and compares single lines by index, so the order
 * of the lines is checked along with their wording. ASSERT checks on the line vector come before
 * the indexing, because a page that came out short would otherwise be read past its end. The VU
 * page starts from the state of a new CMIPSCpu, the other pages from ZeroState.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "mips/MIPSCpu.h"
#include "ui_win32/debugger/RegViewText.h"

namespace
{
	std::vector<std::string> Lines(const std::string& text)
	{
		std::vector<std::string> lines;
		size_t position = 0;
		while(position < text.size())
		{
			size_t end = text.find("\r\n", position);
			// ASSERT can't be used here, as it returns without a value and this function returns a
			// vector. Without the break below, npos + 2 would wrap to 1 and the loop might never
			// end.
			EXPECT_NE(std::string::npos, end) << "every line ends in CR LF";
			if(end == std::string::npos)
			{
				break;
			}
			lines.push_back(text.substr(position, end - position));
			position = end + 2;
		}
		return lines;
	}

	MIPSCPUSTATE ZeroState()
	{
		MIPSCPUSTATE state;
		memset(&state, 0, sizeof(state));
		return state;
	}
}

TEST(RegViewTextTest, GeneralPageShowsEachRegisterHighWordFirst)
{
	MIPSCPUSTATE state = ZeroState();
	state.gpr[1].w[0] = 1;
	// The words are stored lowest first and printed highest first, so w[3], 0x11111111, leads the
	// V0 line.
	state.gpr[2] = {{0x44444444, 0x33333333, 0x22222222, 0x11111111}};
	state.gpr[31].w[3] = 0xFEDCBA98;
	state.lo[0] = 0x9ABCDEF0;
	state.lo[1] = 0x12345678;
	state.hi[1] = 0x00000001;
	state.lo1[0] = 0xA;
	state.hi1[1] = 0xB0000000;
	state.sa = 0x78;
	auto lines = Lines(CRegViewText::GetGeneralText(state));
	// 32 general registers, then LO, HI, LO1, HI1 and SA.
	ASSERT_EQ(37U, lines.size());
	EXPECT_EQ("R0 : 0x00000000000000000000000000000000", lines[0]);
	EXPECT_EQ("AT : 0x" + std::string(31, '0') + "1", lines[1]);
	EXPECT_EQ("V0 : 0x11111111222222223333333344444444", lines[2]);
	EXPECT_EQ("T0 : 0x00000000000000000000000000000000", lines[8]);
	EXPECT_EQ("RA : 0xFEDCBA98000000000000000000000000", lines[31]);
	EXPECT_EQ("LO : 0x123456789ABCDEF0", lines[32]);
	EXPECT_EQ("HI : 0x0000000100000000", lines[33]);
	EXPECT_EQ("LO1: 0x000000000000000A", lines[34]);
	EXPECT_EQ("HI1: 0xB000000000000000", lines[35]);
	EXPECT_EQ("SA : 0x00000078", lines[36]);
}

TEST(RegViewTextTest, ScuPageRightAlignsTheNames)
{
	MIPSCPUSTATE state = ZeroState();
	state.cop0[12] = 0x70400004;
	state.cop0[21] = 1;
	// A reserved register still shows its value: only the name is replaced, as the last line of
	// the page checks.
	state.cop0[31] = 0xFFFFFFFF;
	auto lines = Lines(CRegViewText::GetScuText(state));
	ASSERT_EQ(32U, lines.size());
	// Names are padded on the left to ten characters, the width of *RESERVED*, and the line index
	// is the COP0 register number.
	EXPECT_EQ("     Index : 0x00000000", lines[0]);
	EXPECT_EQ("  EntryLo0 : 0x00000000", lines[2]);
	EXPECT_EQ("*RESERVED* : 0x00000000", lines[7]);
	EXPECT_EQ("    Status : 0x70400004", lines[12]);
	EXPECT_EQ("   CPCOND0 : 0x00000001", lines[21]);
	EXPECT_EQ("*RESERVED* : 0x00000000", lines[25]);
	EXPECT_EQ("      PErr : 0x00000000", lines[26]);
	EXPECT_EQ("  ErrorEPC : 0x00000000", lines[30]);
	EXPECT_EQ("*RESERVED* : 0xFFFFFFFF", lines[31]);
}

TEST(RegViewTextTest, FpuPageByFormat)
{
	MIPSCPUSTATE state = ZeroState();
	// Registers are set as raw IEEE single bits, so the same state can be read back as numbers and
	// as hex words.
	state.fpr[0].word = 0x3F800000;
	state.fpr[10].word = 0xC0400000; // -3
	state.fpuAcc = 0x3F000000;       // 0.5
	// CC0 (bit 23) and CC2 (bit 26).
	state.fcsr = (1U << 23) | (1U << 26);

	auto single = Lines(CRegViewText::GetFpuText(state, CRegViewText::FPU_SINGLE));
	ASSERT_EQ(35U, single.size());
	EXPECT_EQ("F0  : +1.000000000000000000000000e+00", single[0]);
	EXPECT_EQ("F1  : +0.000000000000000000000000e+00", single[1]);
	EXPECT_EQ("F10 : -3.000000000000000000000000e+00", single[10]);
	EXPECT_EQ("ACC : +5.000000000000000000000000e-01", single[32]);
	EXPECT_EQ("FCSR: 0x04800000", single[33]);
	EXPECT_EQ("CC  : 00000101b", single[34]);

	auto words = Lines(CRegViewText::GetFpuText(state, CRegViewText::FPU_WORD));
	// One line fewer than the single page: the word page has no ACC line, so FCSR moves up from 32
	// to 32 - 0 registers, directly after F31.
	ASSERT_EQ(34U, words.size());
	EXPECT_EQ("F0  : 0x3F800000", words[0]);
	EXPECT_EQ("F9  : 0x00000000", words[9]);
	EXPECT_EQ("F10 : 0xC0400000", words[10]);
	EXPECT_EQ("FCSR: 0x04800000", words[32]);
	EXPECT_EQ("CC  : 00000101b", words[33]);

	EXPECT_EQ("", CRegViewText::GetFpuText(state, CRegViewText::FPU_DWORD));
	EXPECT_EQ("", CRegViewText::GetFpuText(state, CRegViewText::FPU_DOUBLE));
}

TEST(RegViewTextTest, FpuConditionBitsGoFromCc7DownToCc0)
{
	// CC0 sits alone at bit 23 and CC1 to CC7 at bits 25 to 31, so the eight digits can't come
	// from one shift. 0xFE800000 sets exactly these eight bits and leaves bit 24 clear.
	struct
	{
		uint32_t fcsr;
		const char* line;
	} cases[] = {
	    {0, "CC  : 00000000b"},
	    {1U << 23, "CC  : 00000001b"},
	    {1U << 25, "CC  : 00000010b"},
	    {1U << 31, "CC  : 10000000b"},
	    // Bit 24 is the flush-to-zero bit, no condition.
	    {1U << 24, "CC  : 00000000b"},
	    {0xFE800000, "CC  : 11111111b"},
	};
	for(const auto& c : cases)
	{
		MIPSCPUSTATE state = ZeroState();
		state.fcsr = c.fcsr;
		auto lines = Lines(CRegViewText::GetFpuText(state, CRegViewText::FPU_WORD));
		// Calling back() on an empty vector is undefined, so an empty page has to stop the test
		// here.
		ASSERT_FALSE(lines.empty());
		EXPECT_EQ(c.line, lines.back()) << std::hex << c.fcsr;
	}
}

TEST(RegViewTextTest, VuPageAfterReset)
{
	CMIPSCpu context;
	MIPSCPUSTATE& state = context.state;
	state.vf[1] = {{0x3F800000, 0x40000000, 0xC0400000, 0x3E800000}}; // 1, 2, -3, 0.25
	state.vf[12].w[0] = 0x3F800000;
	state.vuAcc = {{0x3F000000, 0, 0, 0xBF800000}};
	state.q = 0x40800000;
	state.i = 0x41200000;
	state.p = 0xBF000000;
	state.r = 0x3F812345;
	// Any nonzero flag word counts as 1, and index 0 is the leftmost digit: entries 1 and 3 give
	// 0101b, entry 0 alone gives 1000b.
	state.macSignFlags[1] = 0x80;
	state.macSignFlags[3] = 1;
	state.macZeroFlags[0] = 0xFFFFFFFF;
	state.clip = 0x123;
	// Wider than the 16 bits shown for a VI register, so the line must read 0x2345.
	state.vi[0] = 0x12345;
	state.vi[1] = 1;
	state.vi[10] = 0xFFFF;
	state.vi[15] = 0x8000;
	auto lines = Lines(CRegViewText::GetVuText(state));
	// Two heading lines, two for each of 32 VF registers, two for ACC, then Q, I, P and R, the two
	// MAC lines, CLIP, and 16 VI registers in pairs: 83 in all.
	ASSERT_EQ(2U + 64 + 2 + 4 + 2 + 1 + 8, lines.size());
	EXPECT_EQ("              x               y       ", lines[0]);
	EXPECT_EQ("              z               w       ", lines[1]);
	EXPECT_EQ("VF0  : +0.0000000e+00 +0.0000000e+00", lines[2]);
	// The test never sets VF0, so the 1.0 in w comes from the state that CMIPSCpu starts with.
	EXPECT_EQ("       +0.0000000e+00 +1.0000000e+00", lines[3]);
	EXPECT_EQ("VF1  : +1.0000000e+00 +2.0000000e+00", lines[4]);
	EXPECT_EQ("       -3.0000000e+00 +2.5000000e-01", lines[5]);
	EXPECT_EQ("VF12 : +1.0000000e+00 +0.0000000e+00", lines[26]);
	EXPECT_EQ("ACC  : +5.0000000e-01 +0.0000000e+00", lines[66]);
	EXPECT_EQ("       +0.0000000e+00 -1.0000000e+00", lines[67]);
	EXPECT_EQ("Q    : +4.0000000e+00", lines[68]);
	EXPECT_EQ("I    : +1.0000000e+01", lines[69]);
	EXPECT_EQ("P    : -5.0000000e-01", lines[70]);
	// 0x3F812345: 1 + 0x012345 / 2^23 = 1 + 74565 / 8388608.
	EXPECT_EQ("R    : +1.0088888e+00 (0x3F812345)", lines[71]);
	EXPECT_EQ("MACSF: 0101b", lines[72]);
	EXPECT_EQ("MACZF: 1000b", lines[73]);
	EXPECT_EQ("CLIP : 0x000123", lines[74]);
	EXPECT_EQ("VI0  : 0x2345    VI1  : 0x0001", lines[75]);
	EXPECT_EQ("VI8  : 0x0000    VI9  : 0x0000", lines[79]);
	EXPECT_EQ("VI10 : 0xFFFF    VI11 : 0x0000", lines[80]);
	EXPECT_EQ("VI14 : 0x0000    VI15 : 0x8000", lines[82]);
}

TEST(RegViewTextTest, LinesAreCountedByLineFeeds)
{
	EXPECT_EQ(0U, CRegViewText::CountLines(""));
	EXPECT_EQ(1U, CRegViewText::CountLines("a\r\n"));
	// The final "c" has no line feed and isn't counted.
	EXPECT_EQ(2U, CRegViewText::CountLines("a\r\nb\r\nc"));
	MIPSCPUSTATE state = ZeroState();
	EXPECT_EQ(37U, CRegViewText::CountLines(CRegViewText::GetGeneralText(state)));
}
