#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <vector>
#include "ps2/PS2VM.h"
#include "tests/ps2/MachineTestSupport.h"
#include "ui_win32/debugger/DebuggerTestPrograms.h"

namespace
{
	typedef std::vector<uint32_t> Words;

	// The programs' words from the MIPS encodings: SPECIAL shifts are
	// rt 8 (T0) << 16 | rd 10 (T2) << 11 | sa << 6 | function, ADDIU T1, R0
	// is 0x24090000 | immediate.
	Words VariableShifts(uint32_t shiftWord, unsigned int last)
	{
		Words words;
		for(uint32_t n = 0; n <= last; n += 4)
		{
			words.push_back(0x24090000 | n);
			words.push_back(shiftWord);
		}
		return words;
	}

	Words FixedShifts(uint32_t baseWord)
	{
		Words words;
		for(uint32_t n = 0; n <= 32; n += 4)
		{
			words.push_back(baseWord | ((n & 31) << 6));
		}
		return words;
	}

	Words Join(std::initializer_list<Words> parts)
	{
		Words words;
		for(const auto& part : parts)
		{
			words.insert(words.end(), part.begin(), part.end());
		}
		return words;
	}

	Words ExpectedShiftTest()
	{
		return Join({{0x3C088080, 0x350880FF},
		             VariableShifts(0x01285004, 32),
		             VariableShifts(0x01285007, 32),
		             VariableShifts(0x01285006, 32),
		             FixedShifts(0x00085000),
		             FixedShifts(0x00085003),
		             FixedShifts(0x00085002)});
	}

	Words ExpectedShift64Test()
	{
		return Join({{0x3C088080, 0x2508FFFF, 0x0008403C, 0x350880FF},
		             VariableShifts(0x01285014, 64),
		             VariableShifts(0x01285016, 64),
		             FixedShifts(0x0008503F),
		             FixedShifts(0x0008503E),
		             FixedShifts(0x0008503C),
		             FixedShifts(0x00085038),
		             FixedShifts(0x0008503B),
		             FixedShifts(0x0008503A)});
	}

	Words ExpectedSplitLoadTest()
	{
		Words words;
		for(uint32_t k = 0; k < 4; k++)
		{
			// LUI T0; ORI T0, T0; SW T0, 4k(R0).
			words.insert(words.end(), {0x3C080302 + 0x0404 * k, 0x35080100 + 0x0404 * k, 0xAC080000 + 4 * k});
		}
		for(uint32_t k = 0; k < 4; k++)
		{
			// ADDIU T0, R0, k; LWL T1, 3(T0) (opcode 0x22); LWR T1, 0(T0) (0x26).
			words.insert(words.end(), {0x24080000 | k, 0x89090003, 0x99090000});
		}
		for(uint32_t k = 0; k < 8; k++)
		{
			// LDL T1, 7(T0) (opcode 0x1A); LDR T1, 0(T0) (0x1B).
			words.insert(words.end(), {0x24080000 | k, 0x69090007, 0x6D090000});
		}
		return words;
	}

	const Words g_addition64Test = {0x0000402D, 0x3508FFFF, 0x00084438, 0x3508FFF0, 0x00084438, 0x3508FFFF, 0x00084438,
	                                0x3508FFFF, 0x65090001, 0x240A0001, 0x0148402D, 0x010A402F, 0x6529FFFF, 0x0000402D,
	                                0x35088FFF, 0x00084438, 0x3508FFFF, 0x0008403C, 0x1900FFFF};

	const Words g_sltTest = {0x3C1AFFFF, 0x001ADC38, 0x001AE43E, 0x64020000,
	                         0x005A402B, 0x005B402B, 0x005C402B, 0x035C402B};

	Words Assemble(DEBUGGER_TEST_PROGRAM program)
	{
		Words words(DEBUGGER_TEST_PROGRAM_MAX_WORDS + 8, 0xDEADBEEF);
		size_t count = AssembleDebuggerTestProgram(program, words.data());
		EXPECT_LE(count, static_cast<size_t>(DEBUGGER_TEST_PROGRAM_MAX_WORDS));
		// Nothing past the count is touched.
		for(size_t i = count; i < words.size(); i++)
		{
			EXPECT_EQ(0xDEADBEEFU, words[i]) << "word " << i;
		}
		words.resize(count);
		return words;
	}

	enum : unsigned int
	{
		REG_V0 = 2,
		REG_T0 = 8,
		REG_T2 = 10,
		REG_K0 = 26,
		REG_K1 = 27,
		REG_GP = 28,
	};

	uint64_t Gpr64(const CPS2VM& machine, unsigned int reg)
	{
		const MIPSQWORD& value = const_cast<CPS2VM&>(machine).GetEeContext().state.gpr[reg];
		return (static_cast<uint64_t>(value.w[1]) << 32) | value.w[0];
	}

	void Step(CPS2VM& machine)
	{
		testing::internal::CaptureStdout();
		machine.StepEe();
		machine.RunPass();
		testing::internal::GetCapturedStdout();
	}
}

TEST(DebuggerTestProgramsTest, WordsFollowTheEncodings)
{
	const struct
	{
		DEBUGGER_TEST_PROGRAM program;
		Words expected;
		size_t count;
	} cases[] = {
	    {DEBUGGER_TEST_PROGRAM::SHIFT, ExpectedShiftTest(), 83},
	    {DEBUGGER_TEST_PROGRAM::SHIFT_64, ExpectedShift64Test(), 126},
	    {DEBUGGER_TEST_PROGRAM::SPLIT_LOAD, ExpectedSplitLoadTest(), 48},
	    {DEBUGGER_TEST_PROGRAM::ADDITION_64, g_addition64Test, 19},
	    {DEBUGGER_TEST_PROGRAM::SLT, g_sltTest, 8},
	};
	for(const auto& c : cases)
	{
		SCOPED_TRACE(static_cast<int>(c.program));
		EXPECT_EQ(c.count, c.expected.size());
		EXPECT_EQ(c.expected, Assemble(c.program));
	}
	// Spot checks straight from the listing: the shift test's last SLL pass
	// shifts by 0 again, the SRL loop closes the program.
	Words shift = Assemble(DEBUGGER_TEST_PROGRAM::SHIFT);
	ASSERT_EQ(83U, shift.size());
	EXPECT_EQ(0x01285004U, shift[3]);
	EXPECT_EQ(0x00085000U, shift[64]);
	EXPECT_EQ(0x00085700U, shift[63]);
	EXPECT_EQ(0x00085002U, shift[82]);
}

TEST(DebuggerTestProgramsTest, StartWritesTheProgramAndPointsThePcAtIt)
{
	auto machine = MachineTestSupport::MakeMachine();
	uint8_t* ram = machine->GetRam();
	const uint32_t area = 0x400;
	memset(ram + DEBUGGER_TEST_PROGRAM_ADDRESS - area, 0xA5, 2 * area);
	StartDebuggerTestProgram(DEBUGGER_TEST_PROGRAM::ADDITION_64, *machine);
	EXPECT_EQ(0x100000U, machine->GetEeContext().state.pc);
	// Preset plus the 19 words.
	for(uint32_t offset = DEBUGGER_TEST_PROGRAM_ADDRESS - area; offset < DEBUGGER_TEST_PROGRAM_ADDRESS + area;
	    offset += 4)
	{
		uint32_t index = (offset - DEBUGGER_TEST_PROGRAM_ADDRESS) / 4;
		uint32_t expected = (offset >= DEBUGGER_TEST_PROGRAM_ADDRESS && index < g_addition64Test.size())
		                        ? g_addition64Test[index]
		                        : 0xA5A5A5A5;
		EXPECT_EQ(expected, MachineTestSupport::ReadWord(ram, offset)) << std::hex << offset;
	}
	EXPECT_EQ(CVirtualMachine::PAUSED, machine->GetStatus());
}

TEST(DebuggerTestProgramsTest, SltProgramComparesSixtyFourBitsUnsigned)
{
	auto machine = MachineTestSupport::MakeMachine();
	StartDebuggerTestProgram(DEBUGGER_TEST_PROGRAM::SLT, *machine);
	// A step runs a whole block: one block per instruction, so that each
	// step runs exactly one.
	for(uint32_t i = 0; i < g_sltTest.size(); i++)
	{
		uint32_t address = DEBUGGER_TEST_PROGRAM_ADDRESS + 4 * i;
		machine->GetEeExecutor().CreateBlock(address, address);
	}
	MIPSCPUSTATE before = machine->GetEeContext().state;
	std::vector<uint64_t> t0;
	for(uint32_t i = 0; i < g_sltTest.size(); i++)
	{
		Step(*machine);
		EXPECT_EQ(DEBUGGER_TEST_PROGRAM_ADDRESS + 4 * (i + 1), machine->GetEeContext().state.pc);
		if(i >= 4)
		{
			t0.push_back(Gpr64(*machine, REG_T0));
		}
	}
	// 0 < K0, 0 < K1, 0 < GP, and K0 (0xFFFFFFFFFFFF0000) is not below GP.
	EXPECT_EQ((std::vector<uint64_t>{1, 1, 1, 0}), t0);
	EXPECT_EQ(0xFFFFFFFFFFFF0000ULL, Gpr64(*machine, REG_K0));
	EXPECT_EQ(0xFFFFFFFF00000000ULL, Gpr64(*machine, REG_K1));
	EXPECT_EQ(0x000000000000FFFFULL, Gpr64(*machine, REG_GP));
	EXPECT_EQ(0ULL, Gpr64(*machine, REG_V0));
	// No other register moved.
	for(unsigned int reg = 0; reg < 32; reg++)
	{
		if(reg == REG_V0 || reg == REG_T0 || reg == REG_K0 || reg == REG_K1 || reg == REG_GP)
		{
			continue;
		}
		const MIPSQWORD& now = machine->GetEeContext().state.gpr[reg];
		EXPECT_EQ(0, memcmp(&before.gpr[reg], &now, sizeof(now))) << "GPR " << reg;
	}
}

TEST(DebuggerTestProgramsTest, StartingAnotherProgramDropsTheCodeCompiledThere)
{
	auto machine = MachineTestSupport::MakeMachine();
	// Its whole block in one step: T0 ends at 0.
	StartDebuggerTestProgram(DEBUGGER_TEST_PROGRAM::SLT, *machine);
	Step(*machine);
	EXPECT_EQ(0ULL, Gpr64(*machine, REG_T0));
	// The shift test over it: T0 = LUI 0x8080 (sign-extended) | 0x80FF,
	// and the last SRL by 0 copies its low word, sign-extended, to T2.
	StartDebuggerTestProgram(DEBUGGER_TEST_PROGRAM::SHIFT, *machine);
	Step(*machine);
	EXPECT_EQ(0xFFFFFFFF808080FFULL, Gpr64(*machine, REG_T0));
	EXPECT_EQ(0xFFFFFFFF808080FFULL, Gpr64(*machine, REG_T2));
}
