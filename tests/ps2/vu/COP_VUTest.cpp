/*
 * Runs short EE programs that use the VU as coprocessor 2 and compares the CPU state afterwards
 * with a prediction. The fixture puts the program image into a small RAM; Run copies the state
 * into expected, executes up to a SYSCALL and adds what that exception changes. A test therefore
 * sets its inputs before Run and edits expected after it; whatever it does not edit stands for
 * "unchanged". The last two tests do without the fixture: they ask a bare CCOP_VU for its
 * disassembly and for the errors it throws while compiling.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <string>
#include <vector>
#include "VuTestSupport.h"
#include "mips/MA_EE.h"
#include "mips/MemoryMap.h"
#include "mips/MipsExecutor.h"
#include "ps2/vu/COP_VU.h"
#include "g_cop2.h"

namespace
{
	// Indices into state.gpr. The g_cop2 programs take inputs and leave results in these
	// registers, so the numbers have to agree with the assembly.
	enum
	{
		REG_T0 = 8,
		REG_T1 = 9,
		REG_T2 = 10,
		REG_T3 = 11,
		REG_T4 = 12,
		REG_T5 = 13,
		REG_T6 = 14,
		REG_T7 = 15,
		REG_S0 = 16,
		REG_S1 = 17,
	};

	// Has to cover the program image at g_cop2_ADDRESS and the data that UnalignedLoadAndStore
	// uses from 0x10000 to 0x1002F.
	const uint32_t RAM_SIZE = 0x20000;
	const uint32_t SYSCALL_WORD = 0x0000000C;

	// The EE's context as far as COP2 needs it: its instruction set with
	// CCOP_VU as coprocessor 2, over a small RAM.
	class COP_VUTest : public testing::Test
	{
	protected:
		COP_VUTest()
		    : cpu(std::make_unique<CMIPSCpu>())
		    , cop2(MIPS_REGSIZE_64)
		    , executor(*cpu)
		    , ram(RAM_SIZE)
		{
			// All three maps share one buffer, so a store by the program shows in ram. They are
			// given ram's raw pointer: ram must not be resized afterwards. The end address is
			// inclusive.
			for(auto map : {CMemoryMap::MAP_READ, CMemoryMap::MAP_WRITE, CMemoryMap::MAP_INSTRUCTION})
			{
				cpu->memoryMap->InsertMemoryRegion(map, 0, RAM_SIZE - 1, ram.data(), 0);
			}
			cpu->instructionSet = &set;
			cpu->coprocessors[2] = &cop2;
			cpu->addressTranslator = &CMIPSCpu::TranslateAddressDefault;
			memcpy(ram.data() + g_cop2_ADDRESS, g_cop2, sizeof(g_cop2));
			// Goes first, so that the two vectors set next are what remains in VF1 and VF2. They
			// are the operands behind most numbers in the tests below.
			PresetState(cpu->state);
			SetVector(cpu->state.vf[1], 1, 2, 3, 4);
			SetVector(cpu->state.vf[2], 5, 6, 7, 8);
		}

		// Runs the program to its SYSCALL; expected is the state before,
		// plus what the SYSCALL leaves.
		void Run(uint32_t address)
		{
			cpu->state.pc = address;
			// Taken once pc and the test's inputs are set; an edit made to expected before this
			// point is lost.
			expected = cpu->state;
			// The partition warns that it found no JR.
			testing::internal::CaptureStdout();
			executor.Execute(1000);
			testing::internal::GetCapturedStdout();
			ASSERT_EQ(1U, cpu->state.hasException);
			// EPC is the SYSCALL's own address. The test does not know it beforehand, so it is
			// taken from the result and proved by the word found there before it goes into
			// expected.
			uint32_t syscall = cpu->state.cop0[COP0_EPC];
			ASSERT_EQ(SYSCALL_WORD, Word(syscall));
			expected.hasException = 1;
			expected.cop0[COP0_EPC] = syscall;
			expected.pc = syscall + 4;
		}

		uint32_t Word(uint32_t address) const
		{
			uint32_t word = 0;
			memcpy(&word, ram.data() + address, 4);
			return word;
		}

		// Sets the low 64 bits only; words 2 and 3 of the 128-bit register keep their preset.
		void SetGpr64(unsigned int reg, uint64_t value)
		{
			cpu->state.gpr[reg].w[0] = static_cast<uint32_t>(value);
			cpu->state.gpr[reg].w[1] = static_cast<uint32_t>(value >> 32);
		}

		void ExpectGpr64(unsigned int reg, uint64_t value)
		{
			expected.gpr[reg].w[0] = static_cast<uint32_t>(value);
			expected.gpr[reg].w[1] = static_cast<uint32_t>(value >> 32);
		}

		MIPSCPUSTATE& State()
		{
			return cpu->state;
		}

		// Declared before executor, which is built from *cpu: members are initialised in the order
		// of declaration.
		std::unique_ptr<CMIPSCpu> cpu;
		CMA_EE set;
		CCOP_VU cop2;
		CMipsExecutor executor;
		std::vector<uint8_t> ram;
		MIPSCPUSTATE expected = {};
	};

	std::string Mnemonic(const CCOP_VU& cop2, uint32_t word)
	{
		char text[CMIPSCoprocessor::TEXT_SIZE];
		cop2.FormatMnemonic(word, text);
		return text;
	}

	std::string Operands(const CCOP_VU& cop2, uint32_t word)
	{
		char text[CMIPSCoprocessor::TEXT_SIZE];
		cop2.FormatOperands(0, word, text);
		return text;
	}

	// Compiles one word as the instruction at address 0 and returns the exception's text, or an
	// empty string if nothing is thrown. The output goes to a throwaway stream and is never
	// executed. Context, stream and generator are new in each call, so a throw halfway leaves
	// nothing of them to the next word.
	std::string CompileError(CCOP_VU& cop2, uint32_t word)
	{
		auto context = std::make_unique<CMIPSCpu>();
		uint32_t code = word;
		context->memoryMap->InsertMemoryRegion(CMemoryMap::MAP_INSTRUCTION, 0, 3, reinterpret_cast<uint8_t*>(&code), 0);
		Framework::CMemStream stream;
		CMipsCodeGen codeGen;
		codeGen.Begin(&stream);
		try
		{
			cop2.CompileInstruction(0, &codeGen, context.get());
		}
		catch(const std::runtime_error& error)
		{
			return error.what();
		}
		return "";
	}
}

TEST_F(COP_VUTest, AddWithDestXz)
{
	Run(g_cop2_addXz);
	// Only x and z are written: 1 + 5 and 3 + 7. Their sign and zero flags are cleared, while y
	// and w keep old values and old flags.
	expected.vf[3].w[0] = 0x40C00000; // 6
	expected.vf[3].w[2] = 0x41200000; // 10
	expected.macSignFlags[0] = 0;
	expected.macSignFlags[2] = 0;
	expected.macZeroFlags[0] = 0;
	expected.macZeroFlags[2] = 0;
	ExpectState(expected, State());
}

TEST_F(COP_VUTest, MulByBroadcastX)
{
	Run(g_cop2_mulBroadcastX);
	// VF1 times VF2's x: (1, 2, 3, 4) * 5.
	SetVector(expected.vf[4], 5, 10, 15, 20);
	ExpectState(expected, State());
}

TEST_F(COP_VUTest, OpmulaAndOpmsubKeepW)
{
	Run(g_cop2_crossProduct);
	// The accumulator takes the first products: 2 * 7, 3 * 5, 1 * 6. VF5 is that minus the
	// opposite ones: 14 - 6 * 3 = -4, 15 - 7 * 1 = 8, 6 - 5 * 2 = -4.
	expected.vuAcc.w[0] = Bits(14);
	expected.vuAcc.w[1] = Bits(15);
	expected.vuAcc.w[2] = Bits(6);
	expected.vf[5].w[0] = Bits(-4);
	expected.vf[5].w[1] = Bits(8);
	expected.vf[5].w[2] = Bits(-4);
	ExpectState(expected, State());
}

TEST_F(COP_VUTest, FloatToFixed4)
{
	Run(g_cop2_toFixed4);
	// Four fraction bits: 1.0 * 16 = 16 up to 4.0 * 16 = 64, kept as integers.
	expected.vf[6] = MIPSQWORD{{16, 32, 48, 64}};
	ExpectState(expected, State());
}

TEST_F(COP_VUTest, DivisionByZeroReadsBackAsTheLargestSingle)
{
	Run(g_cop2_divideByZero);
	// The largest finite single, not infinity (0x7F800000). Bit 31 is clear, so sign extension
	// puts zeros above it in T0.
	expected.q = 0x7F7FFFFF;
	ExpectGpr64(REG_T0, 0x000000007F7FFFFF);
	ExpectState(expected, State());
}

// VI5 masked to 16 bits, Q and I sign-extended; registers without a model
// (19, 16) and VI0 read as 0.
TEST_F(COP_VUTest, ControlRegisterReads)
{
	// Bit 16 has to vanish and bit 15 must not spread upwards: 0x18000 reads as 0x8000. Q's -1.0
	// is 0xBF800000, whose set bit 31 does fill the upper half.
	State().vi[5] = 0x00018000;
	State().q = Bits(-1.0f);
	State().i = 0x40490FDB;
	Run(g_cop2_controlReads);
	ExpectGpr64(REG_T1, 0x0000000000008000);
	ExpectGpr64(REG_T2, 0xFFFFFFFFBF800000);
	ExpectGpr64(REG_T3, 0x0000000040490FDB);
	ExpectGpr64(REG_T4, 0);
	ExpectGpr64(REG_T5, 0);
	ExpectGpr64(REG_T6, 0);
	ExpectState(expected, State());
}

TEST_F(COP_VUTest, QuadwordTransfersRoundTrip)
{
	State().gpr[REG_T7] = MIPSQWORD{{0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210}};
	Run(g_cop2_quadTransfers);
	expected.vf[7] = MIPSQWORD{{0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210}};
	expected.gpr[REG_S0] = expected.vf[7];
	// VF0 keeps (0, 0, 0, 1).
	ExpectState(expected, State());
}

TEST_F(COP_VUTest, UnalignedLoadAndStore)
{
	const uint32_t data = 0x10000;
	for(uint32_t word = 0; word < 8; word++)
	{
		uint32_t value = 0xE0000000 + word;
		memcpy(ram.data() + data + 4 * word, &value, 4);
	}
	// The base address. The scratch word is later expected to hold exactly this, not the load's
	// 0x10004 or the store's 0x10020.
	SetGpr64(REG_S1, data);
	// Copied before Run, so the comparison at the end also finds a stray write anywhere else in
	// RAM.
	std::vector<uint8_t> memory = ram;
	Run(g_cop2_loadStore);
	expected.vf[8] = MIPSQWORD{{0xE0000001, 0xE0000002, 0xE0000003, 0xE0000004}};
	// The address waits in the scratch word.
	expected.vuTemp = data;
	ExpectState(expected, State());
	for(uint32_t word = 0; word < 4; word++)
	{
		uint32_t value = 0xE0000001 + word;
		memcpy(memory.data() + data + 0x20 + 4 * word, &value, 4);
	}
	EXPECT_EQ(memory, ram);
}

TEST_F(COP_VUTest, AccumulatorsConversionsAndMoves)
{
	State().vf[11] = MIPSQWORD{{static_cast<uint32_t>(-3), 0, 7, 100}};
	Run(g_cop2_accumulate);
	// VF1 times 11, which is 5 + 6 from VF2's x and y; VF9 adds VF2's z, 7, and so is VF1 times
	// 18.
	SetVector(expected.vuAcc, 11, 22, 33, 44);
	SetVector(expected.vf[9], 18, 36, 54, 72);
	SetVector(expected.vf[10], -3, 0, 7, 100);
	expected.vf[12].w[2] = Bits(7);
	expected.vf[12].w[3] = Bits(8);
	expected.vf[13] = MIPSQWORD{{Bits(2), Bits(3), Bits(4), Bits(1)}};
	float root = std::sqrt(8.0f);
	expected.q = Bits(root);
	expected.vf[14].w[0] = Bits(1.0f + root);
	ExpectState(expected, State());
}

TEST(COP_VUDisassemblyTest, GoldenTable)
{
	CCOP_VU cop2(MIPS_REGSIZE_64);
	struct CASE
	{
		uint32_t word;
		const char* mnemonic;
		const char* operands;
	};
	// Words as the r5900 assembler makes them.
	const CASE cases[] = {
	    {0x00000000, "NOP", ""},
	    {0x4B4208E8, "VADD", "VF3xz, VF1xz, VF2xz"},
	    {0x4BE11118, "VMUL", "VF4xyzw, VF2xyzw, VF1x"},
	    {0x4BC20AFE, "VOPMULA", "ACCxyz, VF1xyz, VF2xyz"},
	    {0x4BC1116E, "VOPMSUB", "VF5xyz, VF2xyz, VF1xyz"},
	    {0x4BE6097D, "VFTOI4", "VF6xyzw, VF1xyzw"},
	    {0x4A000BBC, "VDIV", "Q, VF1x, VF0x"},
	    {0x4848B000, "CFC2.NI", "T0, VI22"},
	    {0x48482801, "CFC2.I", "T0, VI5"},
	    {0x48A93800, "QMTC2.NI", "T1, VF7"},
	    {0x482A3801, "QMFC2.I", "T2, VF7"},
	    {0x482A3800, "QMFC2.NI", "T2, VF7"},
	    {0xD9610010, "LQC2", "VF1, $0010(T3)"},
	    {0xF961FFF0, "SQC2", "VF1, $FFF0(T3)"},
	    {0x48C80800, "CTC2.NI", "T0, VI1"},
	    {0x4A0002FF, "VNOP", ""},
	    {0x4BA103BD, "VSQRT", "Q, VF1w"},
	    {0x4A820BBE, "VRSQRT", "Q, VF1x, VF2y"},
	    {0x4BE208BC, "VMADDA", "ACCxyzw, VF1xyzw, VF2x"},
	    {0x4BC209FF, "VCLIP", "VF1xyz, VF2w"},
	    {0x4BE1133D, "VMR32", "VF1xyzw, VF2xyzw"},
	    {0x4BE1113C, "VITOF0", "VF1xyzw, VF2xyzw"},
	    {0x4BE1133C, "VMOVE", "VF1xyzw, VF2xyzw"},
	    {0x4A000C3E, "VRINIT", "R, VF1x"},
	    {0x4BE01060, "VADD", "VF1xyzw, VF2xyzw, Q"},
	    {0x4BE0105C, "VMUL", "VF1xyzw, VF2xyzw, Q"},
	    {0x4BE31050, "VMAX", "VF1xyzw, VF2xyzw, VF3x"},
	    {0x4BE31054, "VMINI", "VF1xyzw, VF2xyzw, VF3x"},
	    {0x4A000038, "???", ""}, // VCALLMS
	    {0x4BE1043D, "???", ""}, // VRGET has no macro form here
	};
	for(const auto& c : cases)
	{
		SCOPED_TRACE(testing::Message() << std::hex << "word 0x" << c.word);
		EXPECT_EQ(c.mnemonic, Mnemonic(cop2, c.word));
		EXPECT_EQ(c.operands, Operands(cop2, c.word));
		// None of the listed words is a branch, so the target is 0 throughout.
		EXPECT_FALSE(cop2.IsBranch(c.word));
		EXPECT_EQ(0U, cop2.GetBranchTarget(0, c.word));
	}
}

// The disassembler accepts more than the compiler: 0x48C80800 has a text in the table above, yet
// compiling it throws.
TEST(COP_VUCompileTest, FailuresAtCompileTime)
{
	CCOP_VU cop2(MIPS_REGSIZE_64);
	EXPECT_EQ("Not implemented.", CompileError(cop2, 0x48C80800));     // CTC2 t0, VI1
	EXPECT_EQ("", CompileError(cop2, 0x48C8B000));                     // CTC2 t0, VI22: no effect
	EXPECT_EQ("Illegal instruction.", CompileError(cop2, 0x4A000038)); // VCALLMS
	EXPECT_EQ("Illegal instruction.", CompileError(cop2, 0x4A000039)); // VCALLMSR
	EXPECT_EQ("Illegal instruction.", CompileError(cop2, 0x49000000)); // BC2F
	EXPECT_EQ("Illegal instruction.", CompileError(cop2, 0x4BE1043D)); // VRGET
	EXPECT_EQ("Illegal instruction.", CompileError(cop2, 0x48000000)); // format 0
}
