#include <gtest/gtest.h>
#include <string>
#include "VuMachine.h"

namespace
{
	struct DISASSEMBLYCASE
	{
		// Chooses the upper or lower reading and is also the base for branch targets.
		uint32_t address;
		uint32_t word;
		const char* mnemonic;
		// Immediates show after decoding: LQ's 11-bit 0x7FF is -1 and prints as $FFFF. IADDIU's 15
		// bits are split, so in 0x10410005 the field at bits 21 to 24 is 2 and gives 2 * 0x800 + 5
		// = $1005.
		const char* operands;
		bool isBranch;
		// The address after the branch plus eight bytes per offset step: B at 0x100 with offset 3
		// gives 0x108 + 0x18 = 0x120, and an offset of 0x7FF is -1, back to 0x100. The sum wraps
		// at 0x4000. It is 0 for words that do not branch, and also for JR and JALR, whose target
		// is in a register.
		uint32_t target;
	};

	// Upper words at odd word addresses, lower words at pair addresses
	// whose upper word (zero) has no I bit.
	const DISASSEMBLYCASE g_cases[] = {
	    {0x004, 0x01E30868, "ADD", "VF1xyzw, VF1xyzw, VF3xyzw", false, 0},
	    {0x004, 0x00031068, "ADD", "VF1, VF2, VF3", false, 0},
	    {0x004, 0x014410C2, "ADD", "VF3xz, VF2xz, VF4z", false, 0},
	    {0x004, 0x01E0291C, "MUL", "VF4xyzw, VF5xyzw, Q", false, 0},
	    {0x004, 0x0020291E, "MUL", "VF4w, VF5w, I", false, 0},
	    {0x004, 0x01E9313D, "ITOF4", "VF9xyzw, VF6xyzw", false, 0},
	    {0x004, 0x0067417C, "FTOI0", "VF7zw, VF8zw", false, 0},
	    {0x004, 0x01C311FF, "CLIP", "VF2xyz, VF3w", false, 0},
	    {0x004, 0x01E011FE, "MULA", "ACCxyzw, VF2xyzw, I", false, 0},
	    {0x004, 0x01E310BD, "MADDA", "ACCxyzw, VF2xyzw, VF3y", false, 0},
	    {0x004, 0x01E312BE, "MULA", "ACCxyzw, VF2xyzw, VF3xyzw", false, 0},
	    {0x004, 0x01C20AFE, "OPMULA", "ACCxyz, VF1xyz, VF2xyz", false, 0},
	    {0x004, 0x000002FF, "NOP", "", false, 0},
	    {0x004, 0x400002FF, "NOP", "", false, 0},
	    {0x004, 0x00000011, "???", "", false, 0}, // MAX with bc y
	    {0x004, 0x40000000, "ADD", "VF0, VF0, VF0x", false, 0},

	    {0x100, 0x01E11005, "LQ", "VF1xyzw, $0005(VI2)", false, 0},
	    {0x100, 0x010117FF, "LQ", "VF1x, $FFFF(VI2)", false, 0},
	    {0x100, 0x03E32002, "SQ", "VF4xyzw, $0002(VI3)", false, 0},
	    {0x100, 0x08253003, "ILW", "VI5, $0003(VI6)w", false, 0},
	    {0x100, 0x0BE53000, "ISW", "VI5, $0000(VI6)xyzw", false, 0},
	    {0x100, 0x10010005, "IADDIU", "VI1, VI0, $0005", false, 0},
	    {0x100, 0x10410005, "IADDIU", "VI1, VI0, $1005", false, 0},
	    {0x100, 0x12021810, "ISUBIU", "VI2, VI3, $0010", false, 0},
	    {0x100, 0x22123456, "FCSET", "$123456", false, 0},
	    {0x100, 0x24ABCDEF, "FCAND", "VI1, $ABCDEF", false, 0},
	    {0x100, 0x26000001, "FCOR", "VI1, $000001", false, 0},
	    {0x100, 0x2C040123, "FSAND", "VI4, 0x123", false, 0},
	    {0x100, 0x34042800, "FMAND", "VI4, VI5", false, 0},
	    {0x100, 0x38070000, "FCGET", "VI7", false, 0},
	    {0x100, 0x40000003, "B", "$00000120", true, 0x120},
	    {0x100, 0x420F07FF, "BAL", "VI15, $00000100", true, 0x100},
	    {0x100, 0x48001800, "JR", "VI3", true, 0},
	    {0x100, 0x4A0F1800, "JALR", "VI15, VI3", true, 0},
	    {0x100, 0x50011002, "IBEQ", "VI1, VI2, $00000118", true, 0x118},
	    {0x100, 0x52011002, "IBNE", "VI1, VI2, $00000118", true, 0x118},
	    {0x100, 0x580017FE, "IBLTZ", "VI2, $000000F8", true, 0xF8},
	    {0x100, 0x5A001001, "IBGTZ", "VI2, $00000110", true, 0x110},
	    {0x100, 0x5C001001, "IBLEZ", "VI2, $00000110", true, 0x110},
	    {0x100, 0x5E001001, "IBGEZ", "VI2, $00000110", true, 0x110},
	    {0x3FF8, 0x50000000, "IBEQ", "VI0, VI0, $00000000", true, 0}, // wraps
	    {0x100, 0x80031070, "IADD", "VI1, VI2, VI3", false, 0},
	    {0x100, 0x80031071, "ISUB", "VI1, VI2, VI3", false, 0},
	    {0x100, 0x80031074, "IAND", "VI1, VI2, VI3", false, 0},
	    {0x100, 0x80031075, "IOR", "VI1, VI2, VI3", false, 0},
	    {0x100, 0x800117F2, "IADDI", "VI1, VI2, $FFFF", false, 0},
	    {0x100, 0x81E1133C, "MOVE", "VF1xyzw, VF2xyzw", false, 0},
	    {0x100, 0x81E52B3D, "MR32", "VF5xyzw, VF5xyzw", false, 0},
	    {0x100, 0x81E1137C, "LQI", "VF1xyzw, (VI2++)", false, 0},
	    {0x100, 0x81E3237D, "SQI", "VF4xyzw, (VI3++)", false, 0},
	    {0x100, 0x81820BBC, "DIV", "Q, VF1x, VF2w", false, 0},
	    {0x100, 0x80C323BE, "RSQRT", "Q, VF4z, VF3y", false, 0},
	    {0x100, 0x802533FC, "MTIR", "VI5, VF6y", false, 0},
	    {0x100, 0x812713FD, "MFIR", "VF7xw, VI2", false, 0},
	    {0x100, 0x81E8067C, "MFP", "VF8xyzw, P", false, 0},
	    {0x100, 0x800406BC, "XTOP", "VI4", false, 0},
	    {0x100, 0x800406BD, "XITOP", "VI4", false, 0},
	    {0x100, 0x80002EFC, "XGKICK", "VI5", false, 0},
	    {0x100, 0x80401FFC, "ESIN", "P, VF3z", false, 0},
	    {0x100, 0x80001FBE, "ERCPR", "P, VF3x", false, 0},
	    {0x100, 0x80001F3F, "ERLENG", "P, VF3", false, 0},
	    {0x100, 0x8109043D, "RGET", "VF9x, R", false, 0},
	    {0x100, 0x8060243E, "RINIT", "R, VF4w", false, 0},
	    {0x100, 0x808113FE, "ILWR", "VI1, (VI2)y", false, 0},
	    {0x100, 0x800003BF, "WAITQ", "", false, 0},
	    {0x100, 0x800007BF, "WAITP", "", false, 0},
	    {0x100, 0x8000033C, "NOP", "", false, 0},
	    {0x100, 0x04000000, "???", "", false, 0}, // operation 0x02
	    {0x100, 0x80000033, "???", "", false, 0}, // LowerOP 0x33
	    {0x100, 0x8000003C, "???", "", false, 0}, // Vx0 0x00
	};

	// Runs a formatter on a local buffer and returns the text as a string, so that comparisons go
	// by content. The formatter must write the terminating zero itself.
	std::string Text(const std::function<void(char*, unsigned int)>& format)
	{
		char text[256];
		// Filled with X so that a formatter which writes nothing cannot pass for one that answers
		// with an empty string, as NOP's operands do.
		memset(text, 'X', sizeof(text));
		format(text, sizeof(text));
		return text;
	}

	// Expects the compiler to throw for this word. The failure it records is not fatal, so a
	// caller's loop still tries the remaining words.
	void ExpectIllegal(CVuMachine& machine, uint32_t address, uint32_t word)
	{
		SCOPED_TRACE(testing::Message() << std::hex << "word 0x" << word);
		// CompileInstruction gets only an address, so the word has to be in micro memory first. It
		// stays there after the call.
		memcpy(machine.micro.data() + address, &word, 4);
		Framework::CMemStream stream;
		CMipsCodeGen codeGen;
		codeGen.Begin(&stream);
		try
		{
			machine.instructionSet.CompileInstruction(address, &codeGen, machine.cpu.get());
			ADD_FAILURE() << "nothing thrown";
		}
		catch(const std::runtime_error& error)
		{
			EXPECT_STREQ("Illegal instruction.", error.what());
		}
	}
}

TEST(MA_VUTest, DisassemblyGoldenTable)
{
	CVuMachine machine;
	CMA_VU& set = machine.instructionSet;
	CMIPSCpu* cpu = machine.cpu.get();
	for(const auto& c : g_cases)
	{
		SCOPED_TRACE(testing::Message() << std::hex << "word 0x" << c.word << " at 0x" << c.address);
		// The word goes in as an argument and is not stored in micro memory, which keeps its
		// zeros; no lower word in the table is therefore taken for I's value.
		EXPECT_EQ(c.mnemonic, Text([&](char* t, unsigned int s) { set.FormatMnemonic(cpu, c.address, c.word, t, s); }));
		EXPECT_EQ(c.operands, Text([&](char* t, unsigned int s) { set.FormatOperands(cpu, c.address, c.word, t, s); }));
		EXPECT_EQ(c.isBranch, set.IsBranch(cpu, c.address, c.word));
		EXPECT_EQ(c.target, set.GetBranchTarget(cpu, c.address, c.word));
	}
}

// The lower word of a pair whose upper word has the I bit is I's value: it
// shows as LOI, while the branch queries still read it as an instruction.
TEST(MA_VUTest, AnImmediateLowerWordShowsAsLoi)
{
	CVuMachine machine;
	machine.Write(0x200, {{0x40000000, 0x81E01062}});
	CMA_VU& set = machine.instructionSet;
	CMIPSCpu* cpu = machine.cpu.get();
	EXPECT_EQ("LOI", Text([&](char* t, unsigned int s) { set.FormatMnemonic(cpu, 0x200, 0x40000000, t, s); }));
	EXPECT_EQ("$40000000", Text([&](char* t, unsigned int s) { set.FormatOperands(cpu, 0x200, 0x40000000, t, s); }));
	EXPECT_TRUE(set.IsBranch(cpu, 0x200, 0x40000000)); // B
	// Read as B with offset 0: 0x200 + 8.
	EXPECT_EQ(0x208U, set.GetBranchTarget(cpu, 0x200, 0x40000000));
	EXPECT_EQ("ADD", Text([&](char* t, unsigned int s) { set.FormatMnemonic(cpu, 0x204, 0x81E01062, t, s); }));
	EXPECT_EQ("VF1xyzw, VF2xyzw, I",
	          Text([&](char* t, unsigned int s) { set.FormatOperands(cpu, 0x204, 0x81E01062, t, s); }));
}

TEST(MA_VUTest, OperandRecords)
{
	CMA_VU set(1);
	struct OPERANDCASE
	{
		// Chooses the lookup, as no address is passed here that could tell upper from lower.
		bool upper;
		uint32_t word;
		VUOPERANDS operands;
	};
	const OPERANDCASE cases[] = {
	    {true, 0x01E30868, {1, 1, 3, 0, 0, 0}},  // ADD VF1, VF1, VF3
	    {true, 0x014410C2, {3, 2, 4, 0, 0, 0}},  // ADDz VF3, VF2, VF4
	    {true, 0x01E0291C, {4, 5, 0, 0, 0, 0}},  // MULq VF4, VF5
	    {true, 0x01E9313D, {9, 6, 0, 0, 0, 0}},  // ITOF4 VF9, VF6
	    {true, 0x01E310BD, {0, 2, 3, 0, 0, 0}},  // MADDAy ACC, VF2, VF3
	    {true, 0x01C311FF, {0, 0, 0, 0, 0, 0}},  // CLIP: no record
	    {true, 0x000002FF, {0, 0, 0, 0, 0, 0}},  // NOP
	    {false, 0x03E00800, {0, 1, 0, 0, 0, 0}}, // SQ VF1, 0(VI0)
	    {false, 0x01E11005, {1, 0, 0, 0, 2, 0}}, // LQ VF1, 5(VI2)
	    {false, 0x81E1133C, {1, 2, 0, 0, 0, 0}}, // MOVE VF1, VF2
	    {false, 0x81820BBC, {0, 1, 2, 0, 0, 0}}, // DIV Q, VF1x, VF2w
	    {false, 0x81E3237D, {0, 4, 0, 3, 3, 0}}, // SQI VF4, (VI3++)
	    {false, 0x80031070, {0, 0, 0, 1, 2, 3}}, // IADD VI1, VI2, VI3
	    {false, 0x8000033C, {0, 0, 0, 0, 0, 0}}, // NOP
	};
	for(const auto& c : cases)
	{
		SCOPED_TRACE(testing::Message() << std::hex << "word 0x" << c.word);
		// Starts from nines, so a lookup that leaves an unused field alone fails against the
		// expected 0. Both lookups have to fill in all six fields, even for NOP.
		VUOPERANDS operands = {9, 9, 9, 9, 9, 9};
		if(c.upper)
		{
			set.GetUpperOperands(c.word, operands);
		}
		else
		{
			set.GetLowerOperands(c.word, operands);
		}
		EXPECT_EQ(c.operands.writeF, operands.writeF);
		EXPECT_EQ(c.operands.readF0, operands.readF0);
		EXPECT_EQ(c.operands.readF1, operands.readF1);
		EXPECT_EQ(c.operands.writeI, operands.writeI);
		EXPECT_EQ(c.operands.readI0, operands.readI0);
		EXPECT_EQ(c.operands.readI1, operands.readI1);
	}
}

// Each word has only operation bits set, with destination and register fields zero, so the refusal
// can come from the operation alone.
TEST(MA_VUTest, UnlistedEncodingsAreIllegal)
{
	CVuMachine machine;
	// In the Vx entries the extended operation is in bits 6 to 10: 0x33F >> 6 = 0x0C. Some of
	// these exist in macro mode, where 0x4BE31054 is a valid VMINI with broadcast x, so the two
	// decoders cannot share one table unchanged.
	const uint32_t upperWords[] = {
	    0x00000011, // MAX bc y
	    0x00000014, // MINI bc x (macro mode only)
	    0x0000001D, // MUL function 0x1D
	    0x00000023, // 0x23
	    0x0000002D, // 0x2D
	    0x000000BC, // Vx0 0x02 (MADDA bc x)
	    0x0000013F, // Vx3 0x04 (ITOF15 is macro mode only)
	    0x000001FC, // Vx0 0x07
	    0x0000033F, // Vx3 0x0C
	};
	for(uint32_t word : upperWords)
	{
		ExpectIllegal(machine, 0x14, word);
	}
	// The top seven bits choose the operation: 0x0C000000 >> 25 = 0x06. Words starting with 0x80
	// go on to a second choice by their low six bits.
	const uint32_t lowerWords[] = {
	    0x04000000, // 0x02
	    0x0C000000, // 0x06 (ISWR-like)
	    0x30000000, // 0x18
	    0x80000033, // LowerOP 0x33
	    0x8000003C, // Vx0 0x00
	    0x800003BD, // Vx1 0x0E
	    0x800007FF, // Vx3 0x1F
	};
	for(uint32_t word : lowerWords)
	{
		ExpectIllegal(machine, 0x10, word);
	}
}
