#include <gtest/gtest.h>
#include "GuestMachine.h"
#include "mips/COP_FPU.h"
#include "mips/COP_SCU.h"
#include "g_cop0_v0.h"
#include "g_cop0_v1.h"
#include "g_cop0_v2.h"
#include "g_fpu_v0.h"
#include "g_fpu_v1.h"
#include "g_fpu_v2.h"

namespace
{
	// The EE's context as far as these programs need it: the MIPS IV set
	// with 64-bit registers and the EE's coprocessors 0 and 1.
	struct EEMACHINE
	{
		EEMACHINE()
		    : machine(MIPS_REGSIZE_64)
		    , scu(MIPS_REGSIZE_64)
		    , fpu(MIPS_REGSIZE_64)
		{
			fpu.SetupInstructionTables();
			machine.cpu->coprocessors[0] = &scu;
			machine.cpu->coprocessors[1] = &fpu;
		}

		CGuestMachine machine;
		CCOP_SCU scu;
		CCOP_FPU fpu;
	};

	std::unique_ptr<EEMACHINE> LoadEeProgram(const PROGRAM& program)
	{
		auto ee = std::make_unique<EEMACHINE>();
		CGuestMachine& machine = ee->machine;
		EXPECT_LE(program.address + program.size * 4, static_cast<size_t>(CGuestMachine::RAM_SIZE));
		memcpy(machine.ram.data() + program.address, program.words, program.size * 4);
		PresetState(machine.cpu->state);
		machine.cpu->state.pc = program.address;
		return ee;
	}

	uint64_t Sext(uint32_t value)
	{
		return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value)));
	}
}

TEST(CoprocessorProgramTest, Fpu)
{
	const PROGRAM variants[] = {
	    {g_fpu_v0, sizeof(g_fpu_v0) / 4, g_fpu_v0_ADDRESS, g_fpu_v0_done},
	    {g_fpu_v1, sizeof(g_fpu_v1) / 4, g_fpu_v1_ADDRESS, g_fpu_v1_done},
	    {g_fpu_v2, sizeof(g_fpu_v2) / 4, g_fpu_v2_ADDRESS, g_fpu_v2_done},
	};
	const uint32_t data[] = {g_fpu_v0_fpuData, g_fpu_v1_fpuData, g_fpu_v2_fpuData};
	for(int variant = 0; variant < 3; variant++)
	{
		std::string name = "Fpu variant " + std::to_string(variant);
		auto ee = LoadEeProgram(variants[variant]);
		CGuestMachine& machine = ee->machine;
		MIPSCPUSTATE expected = machine.cpu->state;
		MIPSCPUSTATE& s = expected;
		SetGpr64(s, 2, 0x3FC00000);
		SetGpr64(s, 3, Sext(0xBF800000));
		SetGpr64(s, 4, Sext(0x80000000));
		SetGpr64(s, 5, Sext(0xBFD9999A));
		SetGpr64(s, 6, 0x4F32D05E);
		SetGpr64(s, 7, Sext(0xFFFFFFFD));
		// MFC1 sign-extends the word.
		SetGpr64(s, 8, 0xFFFFFFFFBFC00000);
		SetGpr64(s, 9, 0x3F000000);
		SetGpr64(s, 10, 0x40100000);
		SetGpr64(s, 11, data[variant]);
		SetGpr64(s, 12, 0x02000000);
		SetGpr64(s, 13, 0x12345678);
		// BC1T taken (delay slot only), BC1FL not taken (delay slot
		// skipped, $15 keeps its preset), BC1F taken, BC1T on CC1 taken,
		// BC1TL taken, BC1T not taken.
		SetGpr64(s, 14, 1);
		SetGpr64(s, 16, 1);
		SetGpr64(s, 17, 1);
		SetGpr64(s, 18, 1);
		SetGpr64(s, 19, 1);
		SetGpr64(s, 20, 3);

		const uint32_t fprs[][2] = {
		    {1, 0x3FC00000},  // 1.5
		    {2, 0xBF800000},  // -1.0
		    {3, 0x3F000000},  // 1.5 + -1.0 = 0.5
		    {4, 0x40200000},  // 1.5 - -1.0 = 2.5
		    {5, 0xBFC00000},  // 1.5 * -1.0 = -1.5
		    {6, 0xBFC00000},  // 1.5 / -1.0 = -1.5
		    {7, 0x00000000},  // +0
		    {8, 0x7F7FFFFF},  // 1.5 / +0: the largest finite single
		    {9, 0x80000000},  // -0
		    {10, 0xFF800000}, // 1.5 / -0 on the host: -infinity
		    {11, 0x00000000}, // -(+0) computed as 0 - 0: +0
		    {12, 0xBFC00000}, // -1.5
		    {13, 0x3FC00000}, // |-1.5|
		    {14, 0xBF800000}, // moved word
		    {15, 0xBFD9999A}, // -1.7
		    {16, 0xFFFFFFFF}, // -1.7 truncated toward zero: -1
		    {17, 0x4F32D05E}, // 3e9
		    {18, 0x80000000}, // 3e9 overflows the word
		    {19, 0xFFFFFFFD}, // integer -3
		    {20, 0xC0400000}, // -3.0
		    {21, 0xBF800000}, // ACC 0.5 + 1.5 * -1.0 = -1.0
		    {22, 0x40000000}, // ACC 0.5 - 1.5 * -1.0 = 2.0
		    {23, 0x3FC00000}, // max(1.5, -1.0)
		    {24, 0xBF800000}, // min(1.5, -1.0)
		    {25, 0x40100000}, // 2.25
		    {26, 0x3FC00000}, // square root of ft (2.25), not of fs
		    {27, 0x7F812345}, // a signalling NaN loaded unchanged
		};
		for(const auto& fpr : fprs)
		{
			s.fpr[fpr[0]].word = fpr[1];
		}
		// The last MULA.S: 1.5 * 1.5.
		s.fpuAcc = 0x40100000;
		// CTC1 to $30 does nothing; the compares leave CC1 set, CC0 clear.
		s.fcsr = 0x02000000;
		ApplyFinish(s, variants[variant]);

		machine.Run();
		ExpectStatesEqual(expected, machine.cpu->state, name);
		EXPECT_EQ(0x7F812345U, machine.Word(data[variant])) << name;
		EXPECT_EQ(0x7F812345U, machine.Word(data[variant] + 4)) << name;
		EXPECT_EQ(0x3FC00000U, machine.Word(data[variant] + 8)) << name;
		EXPECT_EQ(0xEEEEEEEEU, machine.Word(data[variant] + 12)) << name;
	}
}

TEST(CoprocessorProgramTest, SystemCoprocessor)
{
	const PROGRAM variants[] = {
	    {g_cop0_v0, sizeof(g_cop0_v0) / 4, g_cop0_v0_ADDRESS, g_cop0_v0_done},
	    {g_cop0_v1, sizeof(g_cop0_v1) / 4, g_cop0_v1_ADDRESS, g_cop0_v1_done},
	    {g_cop0_v2, sizeof(g_cop0_v2) / 4, g_cop0_v2_ADDRESS, g_cop0_v2_done},
	};
	const uint32_t errorReturns[] = {g_cop0_v0_errorReturn, g_cop0_v1_errorReturn, g_cop0_v2_errorReturn};
	const uint32_t exceptionReturns[] = {g_cop0_v0_exceptionReturn, g_cop0_v1_exceptionReturn,
	                                     g_cop0_v2_exceptionReturn};
	for(int variant = 0; variant < 3; variant++)
	{
		auto ee = LoadEeProgram(variants[variant]);
		CGuestMachine& machine = ee->machine;
		MIPSCPUSTATE expected = machine.cpu->state;
		MIPSCPUSTATE& s = expected;
		SetGpr64(s, 2, 0xFFFFFFFF80000000);
		// MFC0 sign-extends Count's bit 31.
		SetGpr64(s, 3, 0xFFFFFFFF80000000);
		SetGpr64(s, 4, 0x00010007);
		SetGpr64(s, 5, errorReturns[variant]);
		SetGpr64(s, 6, exceptionReturns[variant]);
		// The ERET with ERL went to ErrorEPC and cleared only ERL; the one
		// with EXL went to EPC and cleared EXL. Neither ran the word after it.
		SetGpr64(s, 8, 0x00010003);
		SetGpr64(s, 10, 0x00010001);
		// DI clears EIE and IE, EI sets them.
		SetGpr64(s, 11, 0);
		SetGpr64(s, 12, 0x00000F00);
		SetGpr64(s, 13, 0x00010F01);
		// CPCOND0 = 0: BC0F taken, BC0T not; CPCOND0 = 1: BC0T taken, BC0F not.
		SetGpr64(s, 14, 1);
		SetGpr64(s, 15, 3);
		SetGpr64(s, 16, 1);
		SetGpr64(s, 17, 1);
		SetGpr64(s, 18, 3);
		s.cop0[COP0_COUNT] = 0x80000000;
		s.cop0[COP0_STATUS] = 0x00010F01;
		s.cop0[COP0_ERROREPC] = errorReturns[variant];
		s.cop0[COP0_CPCOND0] = 1;
		ApplyFinish(s, variants[variant]);

		machine.Run();
		ExpectStatesEqual(expected, machine.cpu->state, "Cop0 variant " + std::to_string(variant));
	}
}

TEST(CoprocessorProgramTest, ComparesSetOrClearOnlyTheirConditionBit)
{
	struct COMPARECASE
	{
		uint32_t word;
		uint32_t before;
		uint32_t after;
	};
	// $f1 = 1.5, $f2 = -1.0, $f3 = a quiet NaN; CC0 is bit 23, CCk bit 24 + k.
	const COMPARECASE cases[] = {
	    {0x46011034, 0x00000000, 0x00800000}, // C.LT.S CC0: -1.0 < 1.5
	    {0x46020834, 0xFFFFFFFF, 0xFF7FFFFF}, // C.LT.S CC0: 1.5 < -1.0 is false
	    {0x46011134, 0x00000000, 0x02000000}, // C.LT.S CC1: -1.0 < 1.5
	    {0x46020934, 0xFFFFFFFF, 0xFDFFFFFF}, // C.LT.S CC1: false
	    {0x46011234, 0x00000000, 0x04000000}, // C.LT.S CC2
	    {0x46010F32, 0x00000000, 0x80000000}, // C.EQ.S CC7: 1.5 == 1.5
	    {0x46020832, 0xFFFFFFFF, 0xFF7FFFFF}, // C.EQ.S CC0: 1.5 == -1.0 is false
	    {0x46031832, 0x00800000, 0x00000000}, // C.EQ.S CC0: a NaN equals nothing
	    {0x46010836, 0x00000000, 0x00800000}, // C.LE.S CC0: 1.5 <= 1.5
	    {0x46020836, 0xFFFFFFFF, 0xFF7FFFFF}, // C.LE.S CC0: 1.5 <= -1.0 is false
	    {0x46011036, 0x00000000, 0x00800000}, // C.LE.S CC0: -1.0 <= 1.5
	};
	const uint32_t start = 0x100;
	for(const auto& c : cases)
	{
		SCOPED_TRACE(testing::Message() << std::hex << "word 0x" << c.word << " from 0x" << c.before);
		EEMACHINE ee;
		CGuestMachine& machine = ee.machine;
		const uint32_t words[] = {c.word, 0x0000000C};
		machine.Load(words, start);
		MIPSCPUSTATE& state = machine.cpu->state;
		PresetState(state);
		state.pc = start;
		state.fpr[1].word = 0x3FC00000;
		state.fpr[2].word = 0xBF800000;
		state.fpr[3].word = 0x7FC00000;
		state.fcsr = c.before;
		MIPSCPUSTATE expected = state;
		expected.fcsr = c.after;
		expected.cop0[COP0_EPC] = start + 4;
		expected.hasException = 1;
		expected.pc = start + 8;
		machine.Run();
		ExpectStatesEqual(expected, state, "compare");
	}
}
