/*
 * Checks a MIPS IV instruction set object from outside: its disassembly text, its branch answers,
 * its respect for the caller's buffer size, its forwarding to a coprocessor and its refusal of
 * unknown words. A table pairs instruction words with expected results, and two helpers turn the
 * buffer-filling calls into strings for comparison. No guest code runs here; compilation is tried
 * with a null code generator, on words that need none. Each test builds its own CPU context, whose
 * coprocessor slots and memory map decide what the set can answer or fetch.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include "mips/MA_MIPSIV.h"
#include "mips/MIPSCoprocessor.h"
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"

namespace
{
	// One word with the address it is decoded at, which matters to branch and jump targets. For
	// 0x5485FFF0 at 0x10 the offset is -16 words, so the target is 0x14 - 0x40, wrapping to
	// 0xFFFFFFD4. The J at 0x8FFFFFFC takes its upper bits from the delay slot at 0x90000000, not
	// from its own address.
	struct DISASSEMBLYCASE
	{
		uint32_t address;
		uint32_t word;
		const char* mnemonic;
		const char* operands;
		bool isBranch;
		// Zero for words that do not branch, and also for JR and JALR, whose destination is in a
		// register; isBranch tells the two apart. The BLTZ row has a genuine target of 0: 0 + 4 -
		// 4.
		uint32_t target;
	};

	// Worked out from the encodings: rs bits 21-25, rt 16-20, rd 11-15, sa
	// 6-10; branch targets address + 4 + offset * 4, jumps within the
	// 256 MB segment of the delay slot.
	const DISASSEMBLYCASE g_cases[] = {
	    {0x00000000, 0x00000000, "NOP", "", false, 0},
	    {0x00000000, 0x27BDFFF0, "ADDIU", "SP, SP, $FFF0", false, 0},
	    {0x00000000, 0x4C000000, "???", "", false, 0}, // COP1X: a name but no callbacks
	    {0x00000000, 0x70000000, "???", "", false, 0}, // opcode 0x1C
	    {0x00000000, 0x7C000000, "???", "", false, 0}, // opcode 0x1F
	    // jump
	    {0x00001000, 0x0C000040, "JAL", "$00000100", true, 0x00000100},
	    {0x8FFFFFFC, 0x08000001, "J", "$90000004", true, 0x90000004},
	    // rs, rt, target
	    {0x00001000, 0x1085FFFF, "BEQ", "A0, A1, $00001000", true, 0x00001000},
	    {0x00002000, 0x14A00003, "BNE", "A1, R0, $00002010", true, 0x00002010},
	    {0x00000010, 0x50000001, "BEQL", "R0, R0, $00000018", true, 0x00000018},
	    {0x00000010, 0x5485FFF0, "BNEL", "A0, A1, $FFFFFFD4", true, 0xFFFFFFD4},
	    // rs, target
	    {0x00000000, 0x18800002, "BLEZ", "A0, $0000000C", true, 0x0000000C},
	    {0x00000100, 0x1C60FFFE, "BGTZ", "V1, $000000FC", true, 0x000000FC},
	    {0x00000100, 0x58800000, "BLEZL", "A0, $00000104", true, 0x00000104},
	    {0x00000100, 0x5C800001, "BGTZL", "A0, $00000108", true, 0x00000108},
	    {0x00000000, 0x0400FFFF, "BLTZ", "R0, $00000000", true, 0x00000000},
	    {0x00000020, 0x04E10002, "BGEZ", "A3, $0000002C", true, 0x0000002C},
	    {0x00000020, 0x04820002, "BLTZL", "A0, $0000002C", true, 0x0000002C},
	    {0x00000040, 0x04830004, "BGEZL", "A0, $00000054", true, 0x00000054},
	    {0x00000040, 0x04840004, "???", "", false, 0}, // REGIMM rt 4
	    // rt, rs, immediate
	    {0x00000000, 0x350880FF, "ORI", "T0, T0, $80FF", false, 0},
	    {0x00000000, 0x2C820001, "SLTIU", "V0, A0, $0001", false, 0},
	    {0x00000000, 0x64A4FFFF, "DADDIU", "A0, A1, $FFFF", false, 0},
	    {0x00000000, 0x6000FFFF, "DADDI", "R0, R0, $FFFF", false, 0},
	    // rt, immediate
	    {0x00000000, 0x3C088080, "LUI", "T0, $8080", false, 0},
	    // rt, offset(rs)
	    {0x00000000, 0x8FBF0010, "LW", "RA, $0010(SP)", false, 0},
	    {0x00000000, 0xFFBF0000, "SD", "RA, $0000(SP)", false, 0},
	    {0x00000000, 0x89090003, "LWL", "T1, $0003(T0)", false, 0},
	    {0x00000000, 0x9C82FFFC, "LWU", "V0, $FFFC(A0)", false, 0},
	    {0x00000000, 0xB5090007, "SDR", "T1, $0007(T0)", false, 0},
	    // cache operation
	    {0x00000000, 0xBC5A0004, "CACHE", "$1A, $0004(V0)", false, 0},
	    // names without operands
	    {0x00000000, 0xC0000000, "LL", "", false, 0},
	    {0x00000000, 0xCC000000, "PREF", "", false, 0},
	    {0x00000000, 0xE0000000, "SC", "", false, 0},
	    {0x00000000, 0xF0000000, "SCD", "", false, 0},
	    {0x00000000, 0x0000000C, "SYSCALL", "", false, 0},
	    {0x00000000, 0x0000000F, "SYNC", "", false, 0},
	    {0x00000000, 0x0085102C, "DADD", "", false, 0},
	    // rd, rs, rt
	    {0x00000000, 0x0085100A, "MOVZ", "V0, A0, A1", false, 0},
	    {0x00000000, 0x00852021, "ADDU", "A0, A0, A1", false, 0},
	    {0x00000000, 0x00A62027, "NOR", "A0, A1, A2", false, 0},
	    {0x00000000, 0x0085102B, "SLTU", "V0, A0, A1", false, 0},
	    {0x00000000, 0x0148402F, "DSUBU", "T0, T2, T0", false, 0},
	    // rd, rt, sa
	    {0x00000000, 0x00085100, "SLL", "T2, T0, 4", false, 0},
	    {0x00000000, 0x000317FF, "DSRA32", "V0, V1, 31", false, 0},
	    // rd, rt, rs
	    {0x00000000, 0x01285007, "SRAV", "T2, T0, T1", false, 0},
	    {0x00000000, 0x01285014, "DSLLV", "T2, T0, T1", false, 0},
	    {0x00000000, 0x01285017, "DSRAV", "T2, T0, T1", false, 0},
	    // rs, rd, rd + rs
	    {0x00000000, 0x03E00008, "JR", "RA", true, 0},
	    {0x00000000, 0x00800013, "MTLO", "A0", false, 0},
	    {0x00000000, 0x00001010, "MFHI", "V0", false, 0},
	    {0x00000000, 0x0100F809, "JALR", "RA, T0", true, 0},
	    // rs, rt
	    {0x00000000, 0x00851818, "MULT", "A0, A1", false, 0},
	    {0x00000000, 0x0085001B, "DIVU", "A0, A1", false, 0},
	    {0x00000000, 0x0085001F, "DDIVU", "A0, A1", false, 0},
	    // SPECIAL functions without an entry
	    {0x00000000, 0x00000001, "???", "", false, 0},
	    {0x00000000, 0x0000003D, "???", "", false, 0},
	    // coprocessor words on a context without coprocessors
	    {0x00000000, 0x40087000, "???", "", false, 0},
	    {0x00000000, 0x45010004, "???", "", false, 0},
	    {0x00000000, 0xC7A10000, "???", "", false, 0},
	    {0x00000000, 0xF8000000, "???", "", false, 0},
	};

	std::string Mnemonic(const CMA_MIPSIV& set, CMIPSCpu* cpu, uint32_t address, uint32_t word)
	{
		char text[256];
		// The fill makes a missing terminator or an untouched buffer show up as stray X
		// characters, so an empty result proves that the call wrote a terminator.
		memset(text, 'X', sizeof(text));
		set.FormatMnemonic(cpu, address, word, text, sizeof(text));
		return text;
	}

	std::string Operands(const CMA_MIPSIV& set, CMIPSCpu* cpu, uint32_t address, uint32_t word)
	{
		char text[256];
		memset(text, 'X', sizeof(text));
		set.FormatOperands(cpu, address, word, text, sizeof(text));
		return text;
	}

	// Gives answers computed from its arguments, so a test can tell that the word and the address
	// arrived unchanged.
	class FakeCoprocessor : public CMIPSCoprocessor
	{
	public:
		FakeCoprocessor()
		    : CMIPSCoprocessor(MIPS_REGSIZE_64)
		{
		}
		void CompileInstruction(uint32_t, CCodeGen*, CMIPSCpu*) override {}
		void FormatMnemonic(uint32_t word, char* text) const override
		{
			snprintf(text, TEXT_SIZE, "C%08X", word);
		}
		// Writes no terminator, so the string read back ends properly only if the caller adds one
		// within its own size.
		void FormatOperands(uint32_t address, uint32_t word, char* text) const override
		{
			// Fills the whole buffer to show that the forwarder bounds it.
			memset(text, 'o', TEXT_SIZE);
			(void)address;
			(void)word;
		}
		uint32_t GetBranchTarget(uint32_t address, uint32_t) const override
		{
			return address + 0x100;
		}
		// Bit 0 picks the answer, which gives both results among the test's words: 0x45010001 is a
		// branch, 0xC7A10000 is not.
		bool IsBranch(uint32_t word) const override
		{
			return (word & 1) != 0;
		}
	};
}

TEST(MA_MIPSIVTest, DisassemblyGoldenTable)
{
	CMIPSCpu cpu;
	// Register size must not change the disassembly: 64-bit operations such as DADDIU are named
	// under the 32-bit setting too.
	for(auto regSize : {MIPS_REGSIZE_32, MIPS_REGSIZE_64})
	{
		CMA_MIPSIV set(regSize);
		for(const auto& c : g_cases)
		{
			SCOPED_TRACE(testing::Message() << std::hex << "word 0x" << c.word << " size " << regSize);
			// The helper returns a std::string, so this compares characters, not pointers.
			EXPECT_EQ(c.mnemonic, Mnemonic(set, &cpu, c.address, c.word));
			EXPECT_EQ(c.operands, Operands(set, &cpu, c.address, c.word));
			EXPECT_EQ(c.isBranch, set.IsBranch(&cpu, c.address, c.word));
			EXPECT_EQ(c.target, set.GetBranchTarget(&cpu, c.address, c.word));
		}
	}
}

TEST(MA_MIPSIVTest, TextsAreBoundedByTheBufferSize)
{
	CMIPSCpu cpu;
	CMA_MIPSIV set(MIPS_REGSIZE_64);
	char text[8];
	memset(text, 'X', sizeof(text));
	// Size 4 leaves room for three characters and the terminator, so ADDIU is cut to ADD and
	// text[4] must keep its fill.
	set.FormatMnemonic(&cpu, 0, 0x27BDFFF0, text, 4);
	EXPECT_STREQ("ADD", text);
	EXPECT_EQ('X', text[4]);
	memset(text, 'X', sizeof(text));
	set.FormatOperands(&cpu, 0, 0x27BDFFF0, text, 6);
	EXPECT_STREQ("SP, S", text);
	EXPECT_EQ('X', text[6]);
	memset(text, 'X', sizeof(text));
	// With size 0 not even a terminator may be written.
	set.FormatOperands(&cpu, 0, 0x27BDFFF0, text, 0);
	EXPECT_EQ('X', text[0]);
}

TEST(MA_MIPSIVTest, CoprocessorEntriesForwardToTheContextsCoprocessor)
{
	CMIPSCpu cpu;
	FakeCoprocessor fpu;
	cpu.coprocessors[1] = &fpu;
	CMA_MIPSIV set(MIPS_REGSIZE_64);
	// COP1 (0x11), LWC1 (0x31) and SWC1 (0x39) reach coprocessor 1; COP0
	// and COP2 still have none.
	for(uint32_t word : {0x45010001U, 0xC7A10000U, 0xE7A10001U})
	{
		char expected[16];
		snprintf(expected, sizeof(expected), "C%08X", word);
		EXPECT_EQ(expected, Mnemonic(set, &cpu, 0x1000, word));
		// 255 is the helper's 256-byte buffer less the terminator.
		EXPECT_EQ(std::string(255, 'o'), Operands(set, &cpu, 0x1000, word));
		EXPECT_EQ((word & 1) != 0, set.IsBranch(&cpu, 0x1000, word));
		EXPECT_EQ(0x1100U, set.GetBranchTarget(&cpu, 0x1000, word));
	}
	EXPECT_EQ("???", Mnemonic(set, &cpu, 0, 0x40087000));
	EXPECT_EQ("???", Mnemonic(set, &cpu, 0, 0x48000000));
}

TEST(MA_MIPSIVTest, CompilingNopEmitsNothingAndUnknownWordsAreIllegal)
{
	CMIPSCpu cpu;
	uint32_t code[2] = {0x00000000, 0x4C000000};
	// The region's end is inclusive, so it covers bytes 0 to 7: the NOP at address 0 and the
	// unknown word at 4.
	cpu.memoryMap->InsertMemoryRegion(CMemoryMap::MAP_INSTRUCTION, 0, sizeof(code) - 1,
	                                  reinterpret_cast<uint8_t*>(code), 0);
	CMA_MIPSIV set(MIPS_REGSIZE_32);
	EXPECT_NO_THROW(set.CompileInstruction(0, nullptr, &cpu));
	try
	{
		// A null generator is enough here too, as the word must be rejected before any code is
		// emitted.
		set.CompileInstruction(4, nullptr, &cpu);
		FAIL() << "nothing thrown";
	}
	catch(const std::runtime_error& error)
	{
		EXPECT_STREQ("Illegal instruction.", error.what());
	}
}
