/*
 * Runs small guest programs on the EE and checks the registers, memory and exception state that
 * its coprocessor instructions leave. A test first sets the Status or Count it needs, then Start
 * copies the programs into RAM and sets the pc, and RunPassOutput advances the machine by one
 * pass. The programs finish in a spin loop or at a known label, so the final pc shows that the
 * code got there. System calls, interrupts and float memory accesses also pass through the
 * kernel's guest code.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "ps2/PS2VM.h"
#include "ps2/ee/INTC.h"
#include "tests/TestSupport.h"
#include "tests/ps2/MachineTestSupport.h"
#include "g_coprocessorPrograms.h"

using namespace MachineTestSupport;

namespace
{
	enum
	{
		REG_V0 = 2,
		REG_T0 = 8,
		REG_T1 = 9,
		REG_T2 = 10,
		REG_SP = 29,
		REG_RA = 31,
	};

	// One word per call number, holding the handler's address: call 0x20 is at 0x10000 + 4 * 0x20
	// = 0x10080.
	const uint32_t CUSTOM_SYSCALL_TABLE = 0x10000;

	// The EE's coprocessors 0 and 1 as the machine installs them, running
	// guest programs and the kernel's own guest code.
	class EeCoprocessorTest : public ::testing::Test
	{
	protected:
		EeCoprocessorTest()
		    : m_currentDirectory(m_folder.Path())
		    , m_machine(MakeMachine())
		    , m_state(m_machine->GetEeContext().state)
		{
		}

		// Nothing runs until the first pass. Memory outside the programs and registers other than
		// the pc are left alone, so callers can prepare those beforehand.
		void Start(uint32_t pc)
		{
			memcpy(m_machine->GetRam() + g_coprocessorPrograms_ADDRESS, g_coprocessorPrograms,
			       sizeof(g_coprocessorPrograms));
			m_state.pc = pc;
			m_machine->Resume();
		}

		std::string RunPassOutput()
		{
			testing::internal::CaptureStdout();
			m_machine->RunPass();
			return testing::internal::GetCapturedStdout();
		}

		uint64_t Gpr64(unsigned int reg) const
		{
			return (static_cast<uint64_t>(m_state.gpr[reg].w[1]) << 32) | m_state.gpr[reg].w[0];
		}

		// Declaration order is construction order: the folder must exist before it becomes the
		// current directory, and m_state refers into the machine, so it comes last.
		TestSupport::CTempDirectory m_folder;
		CCurrentDirectory m_currentDirectory;
		std::unique_ptr<CPS2VM> m_machine;
		MIPSCPUSTATE& m_state;
	};
}

TEST_F(EeCoprocessorTest, CustomSystemCallReturnsThroughTheKernelsEret)
{
	WriteWord(m_machine->GetRam(), CUSTOM_SYSCALL_TABLE + 4 * 0x20, g_coprocessorPrograms_customHandler);
	m_state.cop0[COP0_STATUS] = 0;
	Start(g_coprocessorPrograms_customCall);
	// The call, the handler and the return take several passes; four are enough to reach callDone.
	for(int pass = 0; pass < 4; pass++)
	{
		EXPECT_EQ("", RunPassOutput());
	}
	EXPECT_EQ(g_coprocessorPrograms_callDone, m_state.pc);
	// The handler ran at exception level, the code after the call without it.
	EXPECT_EQ(0x00ABCDEFU, m_state.gpr[REG_V0].w[0]);
	// Status as the handler saw it, then as the code after the call saw it: 0x2 is the exception
	// level bit, which ERET clears.
	EXPECT_EQ(0x2U, m_state.gpr[REG_T0].w[0]);
	EXPECT_EQ(0x0U, m_state.gpr[REG_T1].w[0]);
	// One more than the handler's result, 0x00ABCDEF + 1, so the code after the call did receive
	// it.
	EXPECT_EQ(0x00ABCDF0U, m_state.gpr[REG_T2].w[0]);
	EXPECT_EQ(0U, m_state.cop0[COP0_STATUS]);
	// The address after the call, not of the call itself; otherwise ERET would make the same call
	// again.
	EXPECT_EQ(g_coprocessorPrograms_afterCall, m_state.cop0[COP0_EPC]);
	// The dispatcher's frame is gone and its saved return address restored.
	EXPECT_EQ(0x00200000U, m_state.gpr[REG_SP].w[0]);
	EXPECT_EQ(0x12345678U, m_state.gpr[REG_RA].w[0]);
	EXPECT_EQ(CVirtualMachine::RUNNING, m_machine->GetStatus());
}

TEST_F(EeCoprocessorTest, DiKeepsAPendingInterruptOutAndEiLetsItIn)
{
	m_state.cop0[COP0_STATUS] = 0x00010001;
	m_state.cop0[COP0_EPC] = 0;
	Start(g_coprocessorPrograms_disableAndSpin);
	RunPassOutput();
	EXPECT_EQ(0U, m_state.cop0[COP0_STATUS]);

	// Raised and unmasked while Status is zero, so Status alone keeps the interrupt out. EPC was
	// zeroed at the start and would show an entry.
	m_machine->GetIntc().AssertLine(CINTC::LINE_VBLANK_START);
	m_machine->GetIntc().WriteMask(1U << CINTC::LINE_VBLANK_START);
	RunPassOutput();
	EXPECT_EQ(g_coprocessorPrograms_disabledSpin, m_state.pc);
	EXPECT_EQ(0U, m_state.cop0[COP0_EPC]);
	EXPECT_EQ(0U, m_machine->GetEeContext().exceptionEntered);

	// Status is tested before the pass runs EI; the next pass takes the line.
	m_state.pc = g_coprocessorPrograms_enableAndSpin;
	RunPassOutput();
	EXPECT_EQ(g_coprocessorPrograms_enabledSpin, m_state.pc);
	EXPECT_EQ(0x00010001U, m_state.cop0[COP0_STATUS]);
	EXPECT_EQ(0U, m_machine->GetEeContext().exceptionEntered);
	m_machine->StepEe();
	RunPassOutput();
	EXPECT_EQ(1U, m_machine->GetEeContext().exceptionEntered);
	EXPECT_EQ(g_coprocessorPrograms_enabledSpin, m_state.cop0[COP0_EPC]);
	// The entry ran to its ERET, which left exception level and went back.
	EXPECT_EQ(0x00010001U, m_state.cop0[COP0_STATUS]);
	EXPECT_EQ(g_coprocessorPrograms_enabledSpin, m_state.pc);
}

TEST_F(EeCoprocessorTest, MfcZeroReadsTheLoopsCountSignExtended)
{
	// The top bit is set to tell the extensions apart: zero extension would leave
	// 0x0000000080000000 in the register.
	m_state.cop0[COP0_COUNT] = 0x80000000;
	Start(g_coprocessorPrograms_readCount);
	RunPassOutput();
	EXPECT_EQ(g_coprocessorPrograms_countSpin, m_state.pc);
	EXPECT_EQ(0xFFFFFFFF80000000U, Gpr64(REG_T0));
	// The loop adds 100 per instruction run after the pass.
	EXPECT_GT(m_state.cop0[COP0_COUNT], 0x80000000U);
	EXPECT_EQ(0U, (m_state.cop0[COP0_COUNT] - 0x80000000U) % 100);
}

TEST_F(EeCoprocessorTest, FloatLoadsAndStoresGoThroughTheKernelsTranslator)
{
	Start(g_coprocessorPrograms_floatSum);
	RunPassOutput();
	EXPECT_EQ(g_coprocessorPrograms_floatSpin, m_state.pc);
	// As floats these are 1.5, -1.0 and their sum 0.5. The sum is stored as the third word in
	// memory, after the two operands.
	EXPECT_EQ(0x3FC00000U, m_state.fpr[1].word);
	EXPECT_EQ(0xBF800000U, m_state.fpr[2].word);
	EXPECT_EQ(0x3F000000U, m_state.fpr[3].word);
	const uint8_t* ram = m_machine->GetRam();
	EXPECT_EQ(0x3FC00000U, ReadWord(ram, g_coprocessorPrograms_fpuValues));
	EXPECT_EQ(0xBF800000U, ReadWord(ram, g_coprocessorPrograms_fpuValues + 4));
	EXPECT_EQ(0x3F000000U, ReadWord(ram, g_coprocessorPrograms_fpuValues + 8));
}

namespace
{
	// The handler is a plain function pointer with no argument for a test's own data, so the
	// addresses are gathered in a global, which the test clears first.
	std::vector<uint32_t> g_exceptionReturns;

	void RecordExceptionReturn(CMIPSCpu*, uint32_t address)
	{
		g_exceptionReturns.push_back(address);
	}
}

TEST_F(EeCoprocessorTest, EretTellsTheContextsHandlerItsOwnAddress)
{
	g_exceptionReturns.clear();
	m_machine->GetEeContext().exceptionReturnHandler = &RecordExceptionReturn;
	WriteWord(m_machine->GetRam(), CUSTOM_SYSCALL_TABLE + 4 * 0x20, g_coprocessorPrograms_customHandler);
	m_state.cop0[COP0_STATUS] = 0;
	Start(g_coprocessorPrograms_customCall);
	for(int pass = 0; pass < 4; pass++)
	{
		RunPassOutput();
	}
	ASSERT_EQ(g_coprocessorPrograms_callDone, m_state.pc);
	// The dispatcher's one ERET, in the kernel's code.
	ASSERT_EQ(1U, g_exceptionReturns.size());
	uint32_t address = g_exceptionReturns[0];
	ASSERT_GE(address, 0x1FC00000U);
	// The recorded address lies in the BIOS mapped at 0x1FC00000, so subtracting that base gives
	// the offset in the image. The word there is the encoding of ERET.
	EXPECT_EQ(0x42000018U, ReadWord(m_machine->GetBios(), address - 0x1FC00000U));
}

TEST_F(EeCoprocessorTest, Cop2IsVu0MacroMode)
{
	Start(g_coprocessorPrograms_vectorSum);
	EXPECT_EQ("", RunPassOutput());
	// The mask drops the top three address bits, which select the segment, so the label matches
	// whichever segment the pc is in.
	EXPECT_EQ(g_coprocessorPrograms_vectorSpin, m_state.pc & 0x1FFFFFFF);
	// (1, 2, 3, 4) + (0.5, 0.5, -1, 0)
	const uint32_t sum[4] = {0x3FC00000, 0x40200000, 0x40000000, 0x40800000};
	// The sums are 1.5, 2.5, 2 and 4. They are expected in memory 32 bytes in, past two 16-byte
	// operands, in the vector register, and in all four words of the general register.
	for(uint32_t word = 0; word < 4; word++)
	{
		EXPECT_EQ(sum[word], ReadWord(m_machine->GetRam(), g_coprocessorPrograms_vectorValues + 32 + 4 * word));
		EXPECT_EQ(sum[word], m_state.vf[3].w[word]);
		EXPECT_EQ(sum[word], m_state.gpr[REG_T1].w[word]);
	}
	char text[256];
	// Formatting only, nothing is executed. Bit 0 of the opcode selects the interlocked form,
	// which gives the ".I" suffix.
	m_machine->GetEeContext().instructionSet->FormatMnemonic(&m_machine->GetEeContext(), 0, 0x482A3801, text,
	                                                         sizeof(text));
	EXPECT_STREQ("QMFC2.I", text);
}
