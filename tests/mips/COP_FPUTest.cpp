/*
 * Checks how the coprocessor 1 decoder names, formats and classifies instruction words, and which
 * words it refuses to compile. One table of expected results drives two routes: calling CCOP_FPU
 * directly, and going through CMA_MIPSIV, which finds the decoder in the CPU's coprocessor slot 1.
 * Both must give the same text, branch flag and target. SetupInstructionTables has to run before
 * the decoder knows any word, and a separate test pins down what it answers until then. Refused
 * words are compiled from a one-word instruction region and must throw.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include "framework/MemStream.h"
#include "mips/COP_FPU.h"
#include "mips/MA_MIPSIV.h"
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"
#include "mips/MipsCodeGen.h"

namespace
{
	struct DISASSEMBLYCASE
	{
		uint32_t address;
		// For example 0x460208C0 splits into format 0x10, ft 2, fs 1, fd 3 and function 0, which
		// gives ADD.S with the operands in the order fd, fs, ft: "F3, F1, F2".
		uint32_t word;
		const char* mnemonic;
		const char* operands;
		bool isBranch;
		// The signed 16-bit offset counts words from the delay slot: 0x38 + 4 + 6 * 4 = 0x54.
		// Offset 0xFFFF is -1, so the branch at 0x1000 targets itself. Words that aren't branches
		// give 0.
		uint32_t target;
	};

	// Format bits 21-25, ft 16-20, fs 11-15, fd 6-10, function 0-5; the
	// compares' condition field is bits 8-10, the branches' bits 18-20.
	const DISASSEMBLYCASE g_cases[] = {
	    {0x00000000, 0x00000000, "NOP", "", false, 0},
	    {0x00000000, 0xC4410004, "LWC1", "F1, $0004(V0)", false, 0},
	    {0x00000000, 0xE7BFFFFC, "SWC1", "F31, $FFFC(SP)", false, 0},
	    {0x00000000, 0x44030800, "MFC1", "V1, F1", false, 0},
	    {0x00000000, 0x449FF800, "MTC1", "RA, F31", false, 0},
	    {0x00000000, 0x44C3F800, "CTC1", "V1, FCR31", false, 0},
	    {0x00000000, 0x44CDF000, "CTC1", "T5, FCR30", false, 0},
	    {0x00000038, 0x45000006, "BC1F", "CC0, $00000054", true, 0x00000054},
	    {0x00001000, 0x45050002, "BC1T", "CC1, $0000100C", true, 0x0000100C},
	    {0x00000040, 0x45020004, "BC1FL", "CC0, $00000054", true, 0x00000054},
	    {0x00001000, 0x451FFFFF, "BC1TL", "CC7, $00001000", true, 0x00001000},
	    {0x00000000, 0x460208C0, "ADD.S", "F3, F1, F2", false, 0},
	    {0x00000000, 0x46020901, "SUB.S", "F4, F1, F2", false, 0},
	    {0x00000000, 0x46020942, "MUL.S", "F5, F1, F2", false, 0},
	    {0x00000000, 0x46070A03, "DIV.S", "F8, F1, F7", false, 0},
	    {0x00000000, 0x46190E84, "SQRT.S", "F26, F25", false, 0},
	    {0x00000000, 0x46002B45, "ABS.S", "F13, F5", false, 0},
	    {0x00000000, 0x46001386, "MOV.S", "F14, F2", false, 0},
	    {0x00000000, 0x46003AC7, "NEG.S", "F11, F7", false, 0},
	    {0x00000000, 0x46020818, "ADDA.S", "F1, F2", false, 0},
	    {0x00000000, 0x4601081A, "MULA.S", "F1, F1", false, 0},
	    {0x00000000, 0x46020D5C, "MADD.S", "F21, F1, F2", false, 0},
	    {0x00000000, 0x46020D9D, "MSUB.S", "F22, F1, F2", false, 0},
	    {0x00000000, 0x46007C24, "CVT.W.S", "F16, F15", false, 0},
	    {0x00000000, 0x46020DE8, "MAX.S", "F23, F1, F2", false, 0},
	    {0x00000000, 0x46020E29, "MIN.S", "F24, F1, F2", false, 0},
	    {0x00000000, 0x46010832, "C.EQ.S", "CC0, F1, F1", false, 0},
	    {0x00000000, 0x46011034, "C.LT.S", "CC0, F2, F1", false, 0},
	    {0x00000000, 0x46020934, "C.LT.S", "CC1, F1, F2", false, 0},
	    {0x00000000, 0x46020F36, "C.LE.S", "CC7, F1, F2", false, 0},
	    {0x00000000, 0x46809D20, "CVT.S.W", "F20, F19", false, 0},
	    // no entry
	    {0x00000000, 0x4443F800, "???", "", false, 0}, // CFC1
	    {0x00000000, 0x46200000, "???", "", false, 0}, // format 0x11
	    {0x00000000, 0x460208D6, "???", "", false, 0}, // RSQRT.S
	    {0x00000000, 0x46020819, "???", "", false, 0}, // SUBA.S
	    {0x00000000, 0x46020830, "???", "", false, 0}, // C.F.S
	    {0x00000000, 0x46800A24, "???", "", false, 0}, // W function 0x24
	    {0x00000000, 0x40087000, "???", "", false, 0}, // not a coprocessor 1 opcode
	};

	std::string Text(const std::function<void(char*)>& format)
	{
		char text[CMIPSCoprocessor::TEXT_SIZE];
		// The filler keeps an untouched buffer from passing as an empty string, which many rows
		// expect as their operands. The formatter must write the terminating zero itself, because
		// the conversion to std::string stops there.
		memset(text, 'X', sizeof(text));
		format(text);
		return text;
	}

	void ExpectIllegal(CCOP_FPU& fpu, uint32_t word)
	{
		SCOPED_TRACE(testing::Message() << std::hex << "word 0x" << word);
		CMIPSCpu cpu;
		uint32_t code = word;
		// Addresses 0 to 3 hold just this one word, and the compile below starts at address 0. The
		// region points at the local variable, so that must outlive the compile.
		cpu.memoryMap->InsertMemoryRegion(CMemoryMap::MAP_INSTRUCTION, 0, 3, reinterpret_cast<uint8_t*>(&code), 0);
		Framework::CMemStream stream;
		CMipsCodeGen codeGen;
		codeGen.Begin(&stream);
		// Only a runtime_error with the exact message counts as a refusal. An exception of an
		// unrelated type isn't caught here and leaves the helper.
		try
		{
			fpu.CompileInstruction(0, &codeGen, &cpu);
			ADD_FAILURE() << "nothing thrown";
		}
		catch(const std::runtime_error& error)
		{
			EXPECT_STREQ("Illegal instruction.", error.what());
		}
	}
}

TEST(COP_FPUTest, DisassemblyGoldenTable)
{
	CCOP_FPU fpu(MIPS_REGSIZE_64);
	fpu.SetupInstructionTables();
	for(const auto& c : g_cases)
	{
		SCOPED_TRACE(testing::Message() << std::hex << "word 0x" << c.word);
		EXPECT_EQ(c.mnemonic, Text([&](char* text) { fpu.FormatMnemonic(c.word, text); }));
		EXPECT_EQ(c.operands, Text([&](char* text) { fpu.FormatOperands(c.address, c.word, text); }));
		EXPECT_EQ(c.isBranch, fpu.IsBranch(c.word));
		EXPECT_EQ(c.target, fpu.GetBranchTarget(c.address, c.word));
	}
}

TEST(COP_FPUTest, TheMainSetForwardsCop1LoadAndStoreWords)
{
	CMIPSCpu cpu;
	CCOP_FPU fpu(MIPS_REGSIZE_64);
	fpu.SetupInstructionTables();
	cpu.coprocessors[1] = &fpu;
	CMA_MIPSIV set(MIPS_REGSIZE_64);
	char text[256];
	for(const auto& c : g_cases)
	{
		uint32_t opcode = c.word >> 26;
		if(opcode != 0x11 && opcode != 0x31 && opcode != 0x39)
		{
			continue;
		}
		SCOPED_TRACE(testing::Message() << std::hex << "word 0x" << c.word);
		set.FormatMnemonic(&cpu, c.address, c.word, text, sizeof(text));
		// text is a plain array here, so the contents need EXPECT_STREQ; EXPECT_EQ would compare
		// two addresses.
		EXPECT_STREQ(c.mnemonic, text);
		set.FormatOperands(&cpu, c.address, c.word, text, sizeof(text));
		EXPECT_STREQ(c.operands, text);
		EXPECT_EQ(c.isBranch, set.IsBranch(&cpu, c.address, c.word));
		EXPECT_EQ(c.target, set.GetBranchTarget(&cpu, c.address, c.word));
	}
}

// After setup these same two words decode as ADD.S and BC1F, so the answers here come from the
// missing setup and not from the words.
TEST(COP_FPUTest, EveryWordIsUnknownUntilTheTablesAreSetUp)
{
	CCOP_FPU fpu(MIPS_REGSIZE_64);
	EXPECT_EQ("???", Text([&](char* text) { fpu.FormatMnemonic(0x460208C0, text); }));
	EXPECT_EQ("", Text([&](char* text) { fpu.FormatOperands(0, 0x460208C0, text); }));
	EXPECT_FALSE(fpu.IsBranch(0x45000006));
	EXPECT_EQ(0U, fpu.GetBranchTarget(0, 0x45000006));
}

TEST(COP_FPUTest, UnimplementedWordsAreIllegal)
{
	CCOP_FPU fpu(MIPS_REGSIZE_64);
	fpu.SetupInstructionTables();
	// The words fail at different levels of decoding: the primary opcode, the format field, or the
	// function within the S or W format. One decoder serves them all, so a throw must not spoil it
	// for the next word.
	const uint32_t words[] = {
	    0x4443F800, // CFC1
	    0x44200000, // format 0x01
	    0x45800000, // format 0x0C
	    0x46200000, // format 0x11 (double)
	    0x46A00000, // format 0x15
	    0x460208D6, // RSQRT.S
	    0x46020819, // SUBA.S
	    0x4602081E, // MADDA.S
	    0x4602081F, // MSUBA.S
	    0x46020830, // C.F.S
	    0x46020833, // C.UEQ.S
	    0x4600104D, // the MIPS TRUNC.W.S function 0x0D
	    0x46001048, // function 0x08
	    0x46800A21, // W function 0x21
	    0x46800A24, // W function 0x24
	    0x40087000, // a primary opcode other than COP1, LWC1, SWC1
	    0xD4410000, // LDC1
	};
	for(uint32_t word : words)
	{
		ExpectIllegal(fpu, word);
	}
}
