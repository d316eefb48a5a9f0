/*
 * Checks the coprocessor 0 decoder in the same two ways, directly through CCOP_SCU and through
 * CMA_MIPSIV with the decoder in slot 0, against one table of expected text, branch flags and
 * targets. A last test compiles single words from a small instruction region and expects an
 * exception. Being printable and being compilable are separate properties: TLBWI has a mnemonic in
 * the table yet must be refused by the compiler.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include "framework/MemStream.h"
#include "mips/COP_SCU.h"
#include "mips/MA_MIPSIV.h"
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"
#include "mips/MipsCodeGen.h"

namespace
{
	struct DISASSEMBLYCASE
	{
		uint32_t address;
		uint32_t word;
		const char* mnemonic;
		// Register names come from rd: 0x40024800 has rd 9, shown as Count, and 0x40087000 has rd
		// 14, shown as EPC. The general register is printed first for both MFC0 and MTC0, although
		// the data moves in opposite directions.
		const char* operands;
		bool isBranch;
		// Backward branches show that the offset is signed: 0xFFEF is -17, so 0x94 + 4 - 68 =
		// 0x54. The branch-likely words are unknown to this decoder, so they expect no branch and
		// target 0 despite their offset field.
		uint32_t target;
	};

	// rs bits 21-25, rt 16-20, rd 11-15, function 0-5; BC0 targets
	// address + 4 + offset * 4.
	const DISASSEMBLYCASE g_cases[] = {
	    {0x00000000, 0x40024800, "MFC0", "V0, Count", false, 0},
	    {0x00000000, 0x40087000, "MFC0", "T0, EPC", false, 0},
	    {0x00000000, 0x401FF800, "MFC0", "RA, *RESERVED*", false, 0},
	    {0x00000000, 0x40826000, "MTC0", "V0, Status", false, 0},
	    {0x00000000, 0x4088F000, "MTC0", "T0, ErrorEPC", false, 0},
	    {0x00000000, 0x4080A800, "MTC0", "R0, CPCOND0", false, 0},
	    {0x00000094, 0x4100FFEF, "BC0F", "0x00000054", true, 0x00000054},
	    {0x00000098, 0x4101FFEE, "BC0T", "0x00000054", true, 0x00000054},
	    {0x00001000, 0x41010002, "BC0T", "0x0000100C", true, 0x0000100C},
	    {0x00001000, 0x41020002, "???", "", false, 0}, // BC0FL
	    {0x00001000, 0x41030002, "???", "", false, 0}, // BC0TL
	    {0x00000000, 0x42000002, "TLBWI", "", false, 0},
	    {0x00000000, 0x42000018, "ERET", "", false, 0},
	    {0x00000000, 0x42000038, "EI", "", false, 0},
	    {0x00000000, 0x42000039, "DI", "", false, 0},
	    {0x00000000, 0x42000001, "???", "", false, 0}, // TLBR
	    {0x00000000, 0x42000006, "???", "", false, 0}, // TLBWR
	    {0x00000000, 0x42000008, "???", "", false, 0}, // TLBP
	    {0x00000000, 0x43000018, "???", "", false, 0}, // rs 0x18
	    {0x00000000, 0x40400000, "???", "", false, 0}, // rs 0x02
	    {0x00000000, 0x40C00000, "???", "", false, 0}, // rs 0x06
	};

	std::string Text(const std::function<void(char*)>& format)
	{
		char text[CMIPSCoprocessor::TEXT_SIZE];
		// Without the filler, leftover zero bytes on the stack could make a formatter that wrote
		// nothing look right.
		memset(text, 'X', sizeof(text));
		format(text);
		return text;
	}
}

TEST(COP_SCUTest, DisassemblyGoldenTable)
{
	// No table setup call is needed here: this decoder must answer correctly straight after
	// construction.
	CCOP_SCU scu(MIPS_REGSIZE_64);
	for(const auto& c : g_cases)
	{
		SCOPED_TRACE(testing::Message() << std::hex << "word 0x" << c.word);
		EXPECT_EQ(c.mnemonic, Text([&](char* text) { scu.FormatMnemonic(c.word, text); }));
		EXPECT_EQ(c.operands, Text([&](char* text) { scu.FormatOperands(c.address, c.word, text); }));
		EXPECT_EQ(c.isBranch, scu.IsBranch(c.word));
		EXPECT_EQ(c.target, scu.GetBranchTarget(c.address, c.word));
	}
}

TEST(COP_SCUTest, TheMainSetForwardsCop0Words)
{
	CMIPSCpu cpu;
	CCOP_SCU scu(MIPS_REGSIZE_64);
	cpu.coprocessors[0] = &scu;
	CMA_MIPSIV set(MIPS_REGSIZE_64);
	char text[256];
	// No opcode filter is needed, because the top six bits are 0x10 in all rows of this table,
	// which the main set hands to slot 0.
	for(const auto& c : g_cases)
	{
		SCOPED_TRACE(testing::Message() << std::hex << "word 0x" << c.word);
		set.FormatMnemonic(&cpu, c.address, c.word, text, sizeof(text));
		EXPECT_STREQ(c.mnemonic, text);
		set.FormatOperands(&cpu, c.address, c.word, text, sizeof(text));
		EXPECT_STREQ(c.operands, text);
		EXPECT_EQ(c.isBranch, set.IsBranch(&cpu, c.address, c.word));
		EXPECT_EQ(c.target, set.GetBranchTarget(&cpu, c.address, c.word));
	}
}

TEST(COP_SCUTest, UnimplementedWordsAreIllegal)
{
	// TLBWI is shown but has no translation; so are the other TLB
	// operations, the branch-likely forms and every other rs.
	const uint32_t words[] = {0x42000002, 0x42000001, 0x42000006, 0x42000008, 0x42000010,
	                          0x41020002, 0x41030002, 0x40400000, 0x40C00000, 0x43000018};
	for(uint32_t word : words)
	{
		SCOPED_TRACE(testing::Message() << std::hex << "word 0x" << word);
		// A new CPU for each word gives an empty memory map, so the region at address 0 never
		// meets the one from the previous pass.
		CMIPSCpu cpu;
		uint32_t code = word;
		cpu.memoryMap->InsertMemoryRegion(CMemoryMap::MAP_INSTRUCTION, 0, 3, reinterpret_cast<uint8_t*>(&code), 0);
		CCOP_SCU scu(MIPS_REGSIZE_64);
		Framework::CMemStream stream;
		CMipsCodeGen codeGen;
		codeGen.Begin(&stream);
		try
		{
			scu.CompileInstruction(0, &codeGen, &cpu);
			// Reached only when the compile returns normally. The failure is recorded without
			// ending the loop, so the remaining words are still tried.
			ADD_FAILURE() << "nothing thrown";
		}
		catch(const std::runtime_error& error)
		{
			EXPECT_STREQ("Illegal instruction.", error.what());
		}
	}
}
