/*
 * Checks the interrupt controller CINTC by itself and, at the end, runs a guest program on a whole
 * machine to show that it cannot reach the timer registers. The controller tests raise lines with
 * AssertLine, write STAT and MASK as a guest would, and read the outcome back. A save state goes
 * through a zip archive in memory, and its XML text is compared as well as the loaded values.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "framework/MemStream.h"
#include "framework/PtrStream.h"
#include "framework/ZipArchiveReader.h"
#include "framework/ZipArchiveWriter.h"
#include "ps2/ee/INTC.h"
#include "ps2/ee/Timer.h"
#include "framework/state/RegisterStateFile.h"
#include "ps2/PS2VM.h"
#include "tests/TestSupport.h"
#include "tests/ps2/MachineTestSupport.h"
#include "g_machinePrograms.h"

TEST(INTCTest, WritingOnesClearsPendingLines)
{
	CINTC intc;
	for(unsigned int line : {1U, 2U, 3U})
	{
		intc.AssertLine(line);
	}
	EXPECT_EQ(0xEU, intc.GetStat());
	intc.WriteStat(0);
	EXPECT_EQ(0xEU, intc.GetStat());
	intc.WriteStat(0x4);
	EXPECT_EQ(0xAU, intc.GetStat());
	intc.WriteStat(0xA);
	EXPECT_EQ(0x0U, intc.GetStat());
	EXPECT_EQ(0x0U, intc.GetMask());
}

TEST(INTCTest, WritingOnesTogglesMaskBits)
{
	CINTC intc;
	intc.WriteMask(0x2);
	EXPECT_EQ(0x2U, intc.GetMask());
	intc.WriteMask(0x2);
	EXPECT_EQ(0x0U, intc.GetMask());
	intc.WriteMask(0xC);
	// Toggling 0xC with 0x6 turns bit 2 off and bit 1 on, which leaves 0xA.
	intc.WriteMask(0x6);
	EXPECT_EQ(0xAU, intc.GetMask());
	EXPECT_EQ(0x0U, intc.GetStat());
}

TEST(INTCTest, InterruptIsPendingWhenAPendingLineIsEnabled)
{
	CINTC intc;
	intc.AssertLine(CINTC::LINE_VBLANK_START);
	EXPECT_FALSE(intc.IsInterruptPending());
	// The pending line is bit 2, so enabling bit 3 alone does not make an interrupt; the next
	// write adds the matching bit.
	intc.WriteMask(0x8);
	EXPECT_FALSE(intc.IsInterruptPending());
	intc.WriteMask(0x4);
	EXPECT_TRUE(intc.IsInterruptPending());
	intc.Reset();
	EXPECT_EQ(0U, intc.GetStat());
	EXPECT_EQ(0U, intc.GetMask());
	EXPECT_FALSE(intc.IsInterruptPending());
}

TEST(INTCTest, StateMemberHoldsBothRegisters)
{
	CINTC saved;
	saved.AssertLine(CINTC::LINE_DMAC);
	saved.AssertLine(CINTC::LINE_VBLANK_END);
	// Bits 1 and 3 match the two pending lines, while bit 11 is enabled with nothing pending, so
	// the two registers hold different values in the saved text.
	saved.WriteMask(0x0000080A);
	Framework::CMemStream output;
	{
		Framework::CZipArchiveWriter writer;
		saved.SaveState(writer);
		writer.Write(output);
	}

	Framework::CPtrStream input(output.GetBuffer(), output.GetSize());
	Framework::CZipArchiveReader reader(input);
	{
		auto member = reader.OpenMember("intc/regs.xml");
		std::string text;
		char byte = 0;
		// Reads one byte at a time until the member gives no more, so its size need not be known.
		while(member->Read(&byte, 1) == 1)
		{
			text += byte;
		}
		EXPECT_EQ("<RegisterFile>\r\n"
		          "\t<Register Name=\"INTC_MASK\" Value=\"0000080A\" />\r\n"
		          "\t<Register Name=\"INTC_STAT\" Value=\"0000000A\" />\r\n"
		          "</RegisterFile>\r\n",
		          text);
	}
	CINTC loaded;
	loaded.LoadState(reader);
	EXPECT_EQ(0xAU, loaded.GetStat());
	EXPECT_EQ(0x80AU, loaded.GetMask());
	EXPECT_TRUE(loaded.IsInterruptPending());
}

TEST(INTCTest, LoadingAnArchiveWithoutTheMemberFails)
{
	Framework::CMemStream output;
	{
		Framework::CZipArchiveWriter writer;
		writer.AddFile(new CRegisterStateFile("other.xml"));
		writer.Write(output);
	}
	Framework::CPtrStream input(output.GetBuffer(), output.GetSize());
	Framework::CZipArchiveReader reader(input);
	CINTC intc;
	intc.AssertLine(2);
	EXPECT_THROW(intc.LoadState(reader), std::runtime_error);
	// A failed load leaves the pending line as it was.
	EXPECT_EQ(0x4U, intc.GetStat());
}

// The console's timers are not emulated: the guest's timer addresses read
// 0 and ignore writes, and only the machine reset touches the block, to
// clear it. A guest that stores all ones to every word of the range and
// reads each one back sees only zeros, prints nothing, raises no line and
// leaves the block clear, through a reset as well.
TEST(TimerTest, GuestAccessesNeverReachTheRegisters)
{
	TestSupport::CTempDirectory folder;
	MachineTestSupport::CCurrentDirectory currentDirectory(folder.Path());
	// Declared after the folder and the directory change, so the machine is destroyed before
	// either of them.
	auto machine = MachineTestSupport::MakeMachine();
	memcpy(machine->GetRam() + g_machinePrograms_ADDRESS, g_machinePrograms, sizeof(g_machinePrograms));
	// A reference, so the loop below sees the program counter as each pass leaves it.
	const MIPSCPUSTATE& state = machine->GetEeContext().state;
	machine->GetEeContext().state.pc = g_machinePrograms_timerWrites;
	machine->Resume();
	// 1,552 words of 6 instructions: two passes.
	testing::internal::CaptureStdout();
	// The bound makes a guest that never reaches its end address fail at the assertion below
	// instead of hanging the test.
	for(int pass = 0; pass < 10 && state.pc != g_machinePrograms_timerWritesDone; pass++)
	{
		machine->RunPass();
	}
	EXPECT_EQ("", testing::internal::GetCapturedStdout());
	ASSERT_EQ(g_machinePrograms_timerWritesDone, state.pc);
	// t0 went past the range, t2 gathered every word read.
	EXPECT_EQ(0x10001840U, state.gpr[8].w[0]);
	// The end address for t0 fits the loop: 1,552 words of 4 bytes are 0x1840 bytes from
	// 0x10000000.
	EXPECT_EQ(0U, state.gpr[10].w[0]);

	for(bool reset : {false, true})
	{
		if(reset)
		{
			machine->Reset();
		}
		CTimer& timer = machine->GetTimer();
		for(unsigned int i = 0; i < CTimer::REGISTER_COUNT; i++)
		{
			EXPECT_EQ(0U, timer.GetRegister(i)) << i;
		}
		// One index past the last register also reads 0 instead of failing.
		EXPECT_EQ(0U, timer.GetRegister(CTimer::REGISTER_COUNT));
		EXPECT_EQ(0U, machine->GetIntc().GetStat());
	}
}
