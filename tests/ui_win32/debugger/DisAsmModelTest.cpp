#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "mips/MA_EE.h"
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"
#include "ui_win32/debugger/DisAsmCallers.h"
#include "ui_win32/debugger/DisAsmGeometry.h"
#include "ui_win32/debugger/DisAsmHistory.h"
#include "ui_win32/debugger/DisAsmText.h"

namespace
{
	// An EE context whose instruction map is a RAM of the given size from
	// address 0.
	class CDisAsmContext
	{
	public:
		explicit CDisAsmContext(uint32_t ramSize = 0x10000)
		    : cpu(std::make_unique<CMIPSCpu>())
		    , ram(ramSize, 0)
		{
			cpu->memoryMap->InsertMemoryRegion(CMemoryMap::MAP_INSTRUCTION, 0, ramSize - 1, ram.data(), 0);
			cpu->instructionSet = &instructionSet;
		}

		void SetWord(uint32_t address, uint32_t word)
		{
			memcpy(ram.data() + address, &word, 4);
		}

		CMA_EE instructionSet;
		std::unique_ptr<CMIPSCpu> cpu;
		std::vector<uint8_t> ram;
	};

	// The EE's set, but the word 0xFFFFFFFF gets a mnemonic of a chosen
	// length, to see the padding give way.
	class CLongMnemonicSet : public CMA_EE
	{
	public:
		void FormatMnemonic(CMIPSCpu* context, uint32_t address, uint32_t word, char* text,
		                    unsigned int size) const override
		{
			if(word == 0xFFFFFFFF)
			{
				snprintf(text, size, "%s", mnemonic.c_str());
				return;
			}
			CMA_EE::FormatMnemonic(context, address, word, text, size);
		}
		void FormatOperands(CMIPSCpu* context, uint32_t address, uint32_t word, char* text,
		                    unsigned int size) const override
		{
			if(word == 0xFFFFFFFF)
			{
				snprintf(text, size, "X, Y");
				return;
			}
			CMA_EE::FormatOperands(context, address, word, text, size);
		}

		std::string mnemonic;
	};
}

// Courier New at 11 pixels is 11 high here too: pitch 14. A 1600x1200
// disassembly window's client of 725 - 2 pixels holds 723 / 14 = 51 lines
// past the first.
TEST(DisAsmGeometryTest, LinesFollowTheFontHeight)
{
	const CDisAsmGeometry geometry(11, 725);
	EXPECT_EQ(14, geometry.GetPitch());
	EXPECT_EQ(51U, geometry.GetVisibleSpan());
	EXPECT_EQ(52U, geometry.GetLineCount());
	EXPECT_EQ(1, geometry.GetLineTop(0));
	EXPECT_EQ(29, geometry.GetLineTop(2));
	EXPECT_EQ(0x1008U, CDisAsmGeometry::GetLineAddress(0x1000, 2));
	// Wraps modulo 2^32.
	EXPECT_EQ(0x4U, CDisAsmGeometry::GetLineAddress(0xFFFFFFFC, 2));

	struct VISIBLE_CASE
	{
		uint32_t view;
		uint32_t address;
		bool visible;
	};
	const VISIBLE_CASE cases[] = {
	    {0x1000, 0x1000, true},
	    {0x1000, 0x1000 + 4 * 51, true},
	    {0x1000, 0x1000 + 4 * 52, false},
	    {0x1000, 0x0FFC, false},
	    // Between two lines still counts: the comparison is on the range.
	    {0x1000, 0x1002, true},
	};
	for(const auto& c : cases)
	{
		EXPECT_EQ(c.visible, geometry.IsAddressVisible(c.view, c.address)) << std::hex << c.view << " " << c.address;
	}

	// A click at y picks line y / pitch.
	EXPECT_EQ(0x1000U, geometry.GetAddressAt(0x1000, 13));
	EXPECT_EQ(0x1004U, geometry.GetAddressAt(0x1000, 14));
	EXPECT_EQ(0x1004U, geometry.GetAddressAt(0x1000, 27));
	EXPECT_EQ(0x100CU, geometry.GetAddressAt(0x1000, 42));
}

TEST(DisAsmGeometryTest, AClientBelowTheMarginsShowsOneLine)
{
	for(int height : {0, 1, 2, 15})
	{
		const CDisAsmGeometry geometry(11, height);
		EXPECT_EQ(0U, geometry.GetVisibleSpan()) << height;
		EXPECT_EQ(1U, geometry.GetLineCount()) << height;
		EXPECT_TRUE(geometry.IsAddressVisible(0x2000, 0x2000)) << height;
		EXPECT_FALSE(geometry.IsAddressVisible(0x2000, 0x2004)) << height;
	}
	// 16 = 2 + 14: a second line.
	EXPECT_EQ(2U, CDisAsmGeometry(11, 16).GetLineCount());
}

TEST(DisAsmHistoryTest, TwentyOneGotosKeepTheLastTwenty)
{
	CDisAsmHistory history;
	EXPECT_FALSE(history.CanGoBack());
	EXPECT_FALSE(history.CanGoForward());
	EXPECT_EQ(-1, history.GetPosition());
	// Gotos from 0x1000, 0x2000, ... 0x15000: each records the view it left.
	for(uint32_t i = 1; i <= 21; i++)
	{
		history.Save(0x1000 * i);
	}
	EXPECT_EQ(20, history.GetCount());
	EXPECT_EQ(19, history.GetPosition());
	for(int i = 0; i < 20; i++)
	{
		EXPECT_EQ(0x1000U * (i + 2), history.GetEntry(i)) << i;
	}
	EXPECT_TRUE(history.CanGoBack());
	EXPECT_EQ(0x15000U, history.GetBackAddress());
	EXPECT_FALSE(history.CanGoForward());
}

// Views A -> B -> C -> D by three gotos, then back, back, forward.
TEST(DisAsmHistoryTest, BackBackForwardOffersBothWays)
{
	const uint32_t A = 0x100000, B = 0x100100, C = 0x100200, D = 0x100300;
	CDisAsmHistory history;
	history.Save(A);
	history.Save(B);
	history.Save(C);
	uint32_t view = D;

	ASSERT_TRUE(history.GoBack(view));
	EXPECT_EQ(C, view);
	ASSERT_TRUE(history.GoBack(view));
	EXPECT_EQ(B, view);
	EXPECT_EQ(0, history.GetPosition());
	ASSERT_TRUE(history.GoForward(view));
	// One entry back from the latest view.
	EXPECT_EQ(C, view);
	EXPECT_EQ(1, history.GetPosition());
	ASSERT_TRUE(history.CanGoBack());
	EXPECT_EQ(B, history.GetBackAddress());
	ASSERT_TRUE(history.CanGoForward());
	EXPECT_EQ(D, history.GetForwardAddress());

	// All the way: nothing is lost.
	ASSERT_TRUE(history.GoForward(view));
	EXPECT_EQ(D, view);
	EXPECT_FALSE(history.GoForward(view));
	EXPECT_EQ(D, view);
	ASSERT_TRUE(history.GoBack(view));
	ASSERT_TRUE(history.GoBack(view));
	ASSERT_TRUE(history.GoBack(view));
	EXPECT_EQ(A, view);
	EXPECT_EQ(-1, history.GetPosition());
	EXPECT_FALSE(history.GoBack(view));
	EXPECT_EQ(A, view);
	EXPECT_EQ(3, history.GetCount());
}

// A new goto after going back is stored after the others, not over the
// entries past the position.
TEST(DisAsmHistoryTest, SavingAfterGoingBackKeepsLaterEntries)
{
	CDisAsmHistory history;
	history.Save(0x100);
	history.Save(0x200);
	uint32_t view = 0x300;
	history.GoBack(view);
	EXPECT_EQ(0x200U, view);
	history.Save(0x200);
	EXPECT_EQ(3, history.GetCount());
	EXPECT_EQ(2, history.GetPosition());
	EXPECT_EQ(0x100U, history.GetEntry(0));
	EXPECT_EQ(0x300U, history.GetEntry(1));
	EXPECT_EQ(0x200U, history.GetEntry(2));
}

TEST(DisAsmTextTest, CopyingThreeLinesJoinsThemWithCrLf)
{
	CDisAsmContext context;
	context.SetWord(0x1000, 0x3C088080); // LUI T0, 0x8080
	context.SetWord(0x1004, 0x27BDFFF0); // ADDIU SP, SP, -16
	context.SetWord(0x1008, 0x00000000); // NOP
	const std::wstring expected = L"00001000    3C088080    LUI            T0, $8080\r\n"
	                              L"00001004    27BDFFF0    ADDIU          SP, SP, $FFF0\r\n"
	                              L"00001008    00000000    NOP            ";
	EXPECT_EQ(expected, BuildDisAsmCopyText(*context.cpu, 0x1000, 0x1008));
	// A single line, and an unmapped one.
	EXPECT_EQ(L"00001004    27BDFFF0    ADDIU          SP, SP, $FFF0",
	          BuildDisAsmCopyText(*context.cpu, 0x1004, 0x1004));
	EXPECT_EQ(L"00020000    CCCCCCCC    ", BuildDisAsmCopyText(*context.cpu, 0x20000, 0x20000).substr(0, 24));
}

TEST(DisAsmTextTest, LongMnemonicsAreFollowedByTheOperands)
{
	struct CASE
	{
		std::string mnemonic;
		std::wstring line;
	};
	const CASE cases[] = {
	    {"ABCDEFGHIJKLMN", L"00000000    FFFFFFFF    ABCDEFGHIJKLMN X, Y"},
	    {"ABCDEFGHIJKLMNO", L"00000000    FFFFFFFF    ABCDEFGHIJKLMNOX, Y"},
	    {"ABCDEFGHIJKLMNOPQ", L"00000000    FFFFFFFF    ABCDEFGHIJKLMNOPQX, Y"},
	    {"", L"00000000    FFFFFFFF                   X, Y"},
	};
	CDisAsmContext context;
	CLongMnemonicSet set;
	context.cpu->instructionSet = &set;
	context.SetWord(0, 0xFFFFFFFF);
	for(const auto& c : cases)
	{
		set.mnemonic = c.mnemonic;
		EXPECT_EQ(c.line, FormatDisAsmCopyLine(*context.cpu, 0)) << c.mnemonic;
	}
}

// A selection up to the top of the address space ends there, and a huge
// one is cut to the cap.
TEST(DisAsmTextTest, CopyingCountsInSixtyFourBitsAndIsCapped)
{
	CDisAsmContext context;
	const std::wstring top = BuildDisAsmCopyText(*context.cpu, 0xFFFFFFF8, 0xFFFFFFFC);
	EXPECT_EQ(L"FFFFFFF8    CCCCCCCC", top.substr(0, 20));
	const size_t breakAt = top.find(L"\r\n");
	ASSERT_NE(std::wstring::npos, breakAt);
	EXPECT_EQ(L"FFFFFFFC    CCCCCCCC", top.substr(breakAt + 2, 20));
	EXPECT_EQ(std::wstring::npos, top.find(L"\r\n", breakAt + 2));

	const std::wstring three = BuildDisAsmCopyText(*context.cpu, 0, 0xFFFFFFFC, 3);
	EXPECT_EQ(L"00000008    00000000    NOP            ", three.substr(three.rfind(L"\r\n") + 2));

	const std::wstring whole = BuildDisAsmCopyText(*context.cpu, 0, 0xFFFFFFFC);
	size_t lines = 1;
	for(size_t at = whole.find(L"\r\n"); at != std::wstring::npos; at = whole.find(L"\r\n", at + 2))
	{
		lines++;
	}
	EXPECT_EQ(static_cast<size_t>(DISASM_COPY_MAX_LINES), lines);
	// High below low selects nothing.
	EXPECT_EQ(L"", BuildDisAsmCopyText(*context.cpu, 0x1004, 0x1000));
}

TEST(DisAsmTextTest, TheAnnotationPrefersTheFunctionThenTheBranchTargetThenTheComment)
{
	CDisAsmContext context;
	CMIPSCpu& cpu = *context.cpu;
	cpu.functions.InsertTag(0x1000, "Start");
	cpu.functions.InsertTag(0x2000, "Target");
	// JAL 0x2000 at 0x1100 and 0x1200; BEQ R0, R0 to 0x1310 at 0x1300.
	const uint32_t JAL_TARGET = 0x0C000800;
	context.SetWord(0x1100, JAL_TARGET);
	context.SetWord(0x1200, JAL_TARGET);
	context.SetWord(0x1300, 0x10000003);
	cpu.comments.InsertTag(0x1000, "both");
	cpu.comments.InsertTag(0x1100, "call");
	cpu.comments.InsertTag(0x1300, "unnamed target");
	cpu.comments.InsertTag(0x1400, "plain");

	struct CASE
	{
		uint32_t address;
		DISASM_ANNOTATION::KIND kind;
		const char* text;
	};
	const CASE cases[] = {
	    {0x1000, DISASM_ANNOTATION::FUNCTION, "@Start"},
	    {0x1100, DISASM_ANNOTATION::BRANCH_TARGET, "-> Target"},
	    {0x1200, DISASM_ANNOTATION::BRANCH_TARGET, "-> Target"},
	    {0x1300, DISASM_ANNOTATION::COMMENT, ";unnamed target"},
	    {0x1400, DISASM_ANNOTATION::COMMENT, ";plain"},
	    {0x1500, DISASM_ANNOTATION::NONE, ""},
	};
	for(const auto& c : cases)
	{
		uint32_t word = 0;
		memcpy(&word, context.ram.data() + c.address, 4);
		const DISASM_ANNOTATION annotation = ChooseDisAsmAnnotation(cpu, c.address, word);
		EXPECT_EQ(c.kind, annotation.kind) << std::hex << c.address;
		EXPECT_EQ(c.text, annotation.text) << std::hex << c.address;
	}
}

// J and JAL to 0x00100000 carry the field 0x00040000; a different field,
// other opcodes with that field and unmapped words don't count.
TEST(DisAsmCallersTest, FindsTheJumpsToAnAddressOverThirtyTwoMegabytes)
{
	CDisAsmContext context(0x2000000);
	const uint32_t JAL = 0x0C040000;
	const uint32_t J = 0x08040000;
	context.SetWord(0x000000, JAL);
	context.SetWord(0x000100, J);
	context.SetWord(0x104000, JAL);
	context.SetWord(0x1FFFFFC, JAL);
	context.SetWord(0x000200, 0x0C040001); // JAL 0x00100004
	context.SetWord(0x000204, 0x10040000); // BEQ R0, A0 with the same low bits
	context.SetWord(0x000208, 0x04040000); // REGIMM
	context.SetWord(0x00020C, 0x0C140000); // JAL 0x00500000
	context.SetWord(0x000210, 0x00040000); // SLL
	context.SetWord(0x000214, 0x0FFC0000); // JAL with bits above the field
	EXPECT_EQ((std::vector<uint32_t>{0x000000, 0x000100, 0x104000, 0x1FFFFFC}),
	          FindDisAsmCallers(*context.cpu->memoryMap, 0x00100000));
	// A target whose field no word carries.
	EXPECT_TRUE(FindDisAsmCallers(*context.cpu->memoryMap, 0x00100008).empty());
}

// Past the end of a 64 KB RAM every word reads 0xCCCCCCCC: no caller there.
TEST(DisAsmCallersTest, UnmappedWordsAreNoCallers)
{
	CDisAsmContext context;
	context.SetWord(0xFFFC, 0x0C000000 | (0x0CCCCCCC & 0x03FFFFFF));
	const std::vector<uint32_t> callers = FindDisAsmCallers(*context.cpu->memoryMap, (0x0CCCCCCC & 0x03FFFFFF) * 4);
	EXPECT_EQ((std::vector<uint32_t>{0xFFFC}), callers);
}
