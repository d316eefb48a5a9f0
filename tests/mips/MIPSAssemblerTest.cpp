/*
 * Assembles short sequences into plain word arrays and compares them with words from GNU as or
 * with encodings worked out by hand. An assembler writes from the pointer it is given, one word
 * per instruction, and a label takes the position at which MarkLabel is called. A branch to a
 * label is emitted first and gets its offset later, in ResolveLabelReferences, so the tests read
 * such words after that call. Offsets count words from the one behind the branch: label index
 * minus branch index minus one.
 */
#include <gtest/gtest.h>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>
#include "g_assemblerFixture.h"
#include "g_assemblerInlineFixture.h"
#include "mips/MIPSAssembler.h"

namespace
{
	// Turns the outcome of resolving into text that a test can compare. The text for success
	// starts with a parenthesis, which OffsetsMustFitIn16Bits uses to tell it from an error
	// message. An exception of another type passes through.
	std::string ResolveError(CMIPSAssembler& assembler)
	{
		try
		{
			assembler.ResolveLabelReferences();
		}
		catch(const std::runtime_error& error)
		{
			return error.what();
		}
		return "(no exception)";
	}
}

TEST(MIPSAssemblerTest, WordsEqualGnuAs)
{
	const size_t fixtureSize = sizeof(g_assemblerFixture) / sizeof(g_assemblerFixture[0]);
	// The fill marks words not yet written. The four spare words let a sequence longer than the
	// fixture show up in the count below, which would otherwise stop at the fixture's size.
	std::vector<uint32_t> words(fixtureSize + 4, 0xDEADBEEF);
	{
		CMIPSAssembler assembler(words.data());
		assembler.ADDIU(29, 29, 0xFFF0);
		assembler.ADDU(2, 4, 5);
		assembler.DADDIU(4, 5, 0xFFFF);
		assembler.DSRA32(2, 3, 31);
		assembler.LHU(4, 0xFFFE, 5);
		assembler.LUI(8, 0x8080);
		assembler.LW(31, 0x10, 29);
		assembler.MULT(3, 4, 5);
		assembler.OR(10, 9, 8);
		assembler.SLL(10, 8, 4);
		assembler.SLTI(2, 4, 0xFFFB);
		assembler.SLTIU(2, 4, 1);
		assembler.SLTU(2, 4, 5);
		assembler.SRA(10, 8, 31);
		assembler.BEQ(4, 5, 0xFFFF);
		assembler.BNE(4, 0, 1);
		assembler.NOP();
		assembler.BGEZ(7, 0xFFFF);
		assembler.BLEZ(3, 0);
		assembler.NOP();
		assembler.SYSCALL();

		auto loop = assembler.CreateLabel();
		auto done = assembler.CreateLabel();
		assembler.ADDIU(2, 0, 0);
		assembler.ADDIU(4, 0, 10);
		assembler.BEQ(4, 0, done);
		assembler.NOP();
		// The label names word 25, the ADDU. The BNE at word 27 therefore gets 25 - 27 - 1 = -3,
		// or 0xFFFD, while the forward BEQ at word 23 gets 33 - 23 - 1 = 9 for done.
		assembler.MarkLabel(loop);
		assembler.ADDU(2, 2, 4);
		assembler.ADDIU(4, 4, 0xFFFF);
		assembler.BNE(4, 0, loop);
		assembler.NOP();
		assembler.BGEZ(2, done);
		assembler.NOP();
		assembler.BLEZ(0, loop);
		assembler.NOP();
		assembler.MarkLabel(done);
		assembler.SYSCALL();
		assembler.ResolveLabelReferences();
	}
	// objcopy pads the section with zero words.
	size_t written = 0;
	while(written < words.size() && words[written] != 0xDEADBEEF)
	{
		written++;
	}
	ASSERT_LE(written, fixtureSize);
	for(size_t i = 0; i < fixtureSize; i++)
	{
		uint32_t expected = g_assemblerFixture[i];
		uint32_t actual = (i < written) ? words[i] : 0;
		EXPECT_EQ(expected, actual) << "word " << i;
	}
	EXPECT_EQ(0x27BDFFF0U, words[0]);
}

TEST(MIPSAssemblerTest, InlineEmittersEqualGnuAs)
{
	const size_t fixtureSize = sizeof(g_assemblerInlineFixture) / sizeof(g_assemblerInlineFixture[0]);
	std::vector<uint32_t> words(fixtureSize, 0xDEADBEEF);
	{
		CMIPSAssembler assembler(words.data());
		assembler.ORI(8, 8, 0x80FF);
		assembler.SW(8, 12, 0);
		assembler.LWL(9, 3, 8);
		assembler.LWR(9, 0, 8);
		assembler.LDL(9, 7, 8);
		assembler.LDR(9, 0, 8);
		assembler.SRL(10, 8, 28);
		assembler.SLLV(10, 8, 9);
		assembler.SRLV(10, 8, 9);
		assembler.SRAV(10, 8, 9);
		assembler.DSLLV(10, 8, 9);
		assembler.DSRLV(10, 8, 9);
		assembler.DADDU(8, 10, 8);
		assembler.DSUBU(8, 8, 10);
		assembler.DSLL(8, 8, 16);
		assembler.DSRL(10, 8, 4);
		assembler.DSRA(10, 8, 31);
		assembler.DSLL32(8, 8, 0);
		assembler.DSRL32(28, 26, 16);
		assembler.ResolveLabelReferences();
	}
	// objcopy may pad the section with zero words.
	const size_t emitted = 19;
	// The count must match the number of emitter calls above: fixture words past it are compared
	// with zero and not with the array.
	ASSERT_GE(fixtureSize, emitted);
	for(size_t i = 0; i < fixtureSize; i++)
	{
		EXPECT_EQ(g_assemblerInlineFixture[i], i < emitted ? words[i] : 0U) << "word " << i;
	}
	// By hand: SPECIAL, rs 9, rt 8, rd 10, function 0x04.
	EXPECT_EQ(0x01285004U, words[7]);
}

TEST(MIPSAssemblerTest, LabelOffsetsNextToTheBranch)
{
	uint32_t words[3] = {};
	CMIPSAssembler assembler(words);
	auto self = assembler.CreateLabel();
	auto next = assembler.CreateLabel();
	EXPECT_NE(self.id, next.id);
	assembler.MarkLabel(self);
	assembler.BEQ(1, 2, self);
	assembler.BNE(1, 2, next);
	assembler.MarkLabel(next);
	assembler.ResolveLabelReferences();
	// The label self and its branch are both word 0, so the offset is 0 - 0 - 1 = -1, stored as
	// 0xFFFF. The label next is word 2 and its branch word 1, which gives 0. The third word stays
	// zero because placing a label emits nothing.
	EXPECT_EQ(0x1022FFFFU, words[0]);
	EXPECT_EQ(0x14220000U, words[1]);
	EXPECT_EQ(0U, words[2]);
}

TEST(MIPSAssemblerTest, ResolvingTwicePatchesOnceAndNothingToResolveIsFine)
{
	uint32_t words[4] = {};
	CMIPSAssembler assembler(words);
	assembler.ResolveLabelReferences();
	auto target = assembler.CreateLabel();
	assembler.BGEZ(3, target);
	assembler.NOP();
	assembler.MarkLabel(target);
	assembler.ResolveLabelReferences();
	EXPECT_EQ(0x04610001U, words[0]);
	// A foreign offset shows whether the second call patches again: the first call must have used
	// up the reference, or 0x7777 would turn back into 1.
	words[0] = 0x04617777;
	assembler.ResolveLabelReferences();
	EXPECT_EQ(0x04617777U, words[0]);
}

TEST(MIPSAssemblerTest, OffsetsMustFitIn16Bits)
{
	// Both ends of a signed 16-bit offset: 0x8000 - 0 - 1 = 0x7FFF fits and one more does not; 0 -
	// 0x7FFF - 1 = -0x8000 fits and one less does not.
	struct
	{
		uint32_t referenceIndex;
		uint32_t labelIndex;
		const char* error;
	} cases[] = {
	    {0, 0x8000, "(no exception)"},
	    {0, 0x8001, "Jump length too long."},
	    {0x7FFF, 0, "(no exception)"},
	    {0x8000, 0, "Jump length too long."},
	};
	for(const auto& c : cases)
	{
		std::vector<uint32_t> words(0x8002, 0);
		CMIPSAssembler assembler(words.data());
		auto label = assembler.CreateLabel();
		uint32_t last = std::max(c.referenceIndex, c.labelIndex);
		for(uint32_t i = 0; i <= last; i++)
		{
			// The label is placed before the word is emitted, so that it names word i itself.
			if(i == c.labelIndex)
			{
				assembler.MarkLabel(label);
			}
			if(i == c.referenceIndex)
			{
				assembler.BLEZ(1, label);
			}
			else
			{
				assembler.NOP();
			}
		}
		EXPECT_EQ(c.error, ResolveError(assembler)) << c.referenceIndex << " -> " << c.labelIndex;
		int32_t offset = static_cast<int32_t>(c.labelIndex) - static_cast<int32_t>(c.referenceIndex) - 1;
		// After a failure the branch keeps the zero offset it was emitted with.
		uint32_t expected = 0x18200000 | ((c.error[0] == '(') ? (static_cast<uint32_t>(offset) & 0xFFFF) : 0);
		EXPECT_EQ(expected, words[c.referenceIndex]);
	}
}

TEST(MIPSAssemblerTest, UnplacedLabelIsReportedByResolveAndNotByTheDestructor)
{
	uint32_t words[2] = {};
	// The assembler goes out of scope at the end of each call, so the call without resolving
	// destroys it while a reference is still open.
	auto assemble = [&](bool resolve)
	{
		CMIPSAssembler assembler(words);
		auto nowhere = assembler.CreateLabel();
		assembler.BEQ(0, 0, nowhere);
		if(resolve)
		{
			EXPECT_EQ("Invalid label.", ResolveError(assembler));
		}
	};
	EXPECT_NO_THROW(assemble(true));
	EXPECT_NO_THROW(assemble(false));
	EXPECT_EQ(0x10000000U, words[0]);
}
