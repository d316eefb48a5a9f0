/*
 * Drives the IPU as part of a whole machine, through the EE's memory map and the two DMA channels.
 * A test typically starts a channel, writes a command and lets RunUntil make passes until the unit
 * or a channel reaches the expected state, then looks at registers and RAM. The cases also cover
 * starting channel 3 late, resetting or destroying the machine while a command waits for input,
 * and a guest program that does the whole job itself.
 */
#include <gtest/gtest.h>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include "mips/MemoryMap.h"
#include "ps2/PS2VM.h"
#include "tests/TestSupport.h"
#include "tests/ps2/MachineTestSupport.h"
#include "tests/ps2/ipu/IpuDmaRegisters.h"
#include "framework/PathUtils.h"
#include "ps2/os/PS2OS.h"
#include "g_colorSpaceConversion.h"

using namespace IpuTestSupport;
using namespace MachineTestSupport;

namespace
{
	enum : uint32_t
	{
		D_STAT = 0x1000E010,
		D_PCR = 0x1000E020,
		// The three regions lie 1 MiB apart, so the input, the output and the idle loop can't
		// overwrite each other.
		INPUT_ADDRESS = 0x00200000,
		OUTPUT_ADDRESS = 0x00300000,
		LOOP_ADDRESS = 0x00100000,
	};

	// The IPU inside the machine, driven through the EE's I/O space and
	// the emulation loop's passes on the test's own thread.
	class IPUMachineTest : public testing::Test
	{
	protected:
		IPUMachineTest()
		    : m_currentDirectory(m_folder.Path())
		{
		}

		void SetUp() override
		{
			m_machine = MakeMachine();
			// The EE spins on a branch to itself while the passes run.
			WriteWord(m_machine->GetRam(), LOOP_ADDRESS, 0x1000FFFF);
			// MIPS executes the instruction after a branch, so the delay slot gets 0, a nop.
			WriteWord(m_machine->GetRam(), LOOP_ADDRESS + 4, 0);
			m_machine->GetEeContext().state.pc = LOOP_ADDRESS;
		}

		CMemoryMap& Map()
		{
			return *m_machine->GetEeContext().memoryMap;
		}

		// CHCR goes last because its 0x100 starts the transfer with the address and count already
		// set. 24 quadwords are the 384 bytes of one macroblock.
		void Feed(uint32_t quadwords, uint8_t value)
		{
			memset(m_machine->GetRam() + INPUT_ADDRESS, value, quadwords * 16);
			Map().SetWord(D4_MADR, INPUT_ADDRESS);
			Map().SetWord(D4_QWC, quadwords);
			Map().SetWord(D4_CHCR, 0x100);
		}

		// 64 quadwords make 1024 bytes, the 256 RGB32 pixels of one macroblock.
		void StartOutput(uint32_t quadwords)
		{
			Map().SetWord(D3_MADR, OUTPUT_ADDRESS);
			Map().SetWord(D3_QWC, quadwords);
			Map().SetWord(D3_CHCR, 0x100);
		}

		// Passes until the condition holds (a generous limit, never reached
		// when things work).
		bool RunUntil(const std::function<bool()>& condition)
		{
			// The condition is tested before the first pass, so one that already holds runs no
			// pass at all.
			auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
			while(!condition())
			{
				if(std::chrono::steady_clock::now() > deadline)
				{
					return false;
				}
				// Keeps what a pass prints out of the test log. Google Test allows one stdout
				// capture at a time, so each must be closed before the next opens.
				testing::internal::CaptureStdout();
				m_machine->RunPass();
				testing::internal::GetCapturedStdout();
				std::this_thread::sleep_for(std::chrono::microseconds(100));
			}
			return true;
		}

		bool IsIpuIdle()
		{
			return (Map().GetWord(CIPU::IPU_CTRL) & CIPU::CTRL_BUSY) == 0;
		}

		// Declaration order matters: the folder must exist before its path is used for
		// m_currentDirectory, and in reverse order the machine is destroyed first and the folder
		// last.
		TestSupport::CTempDirectory m_folder;
		CCurrentDirectory m_currentDirectory;
		std::unique_ptr<CPS2VM> m_machine;
	};
}

TEST_F(IPUMachineTest, RegistersAndFifoAreInTheEeIoSpace)
{
	Map().SetWord(CIPU::IPU_CMD, Command(CIPU::CMD_BCLR, 40));
	ASSERT_TRUE(RunUntil([&]() { return IsIpuIdle(); }));
	// The FIFO is empty, so the register shows the bit position alone: 40 is 0x28.
	EXPECT_EQ(0x28u, Map().GetWord(CIPU::IPU_BP));
	for(uint32_t i = 0; i < 4; i++)
	{
		// Four word writes make one quadword. Stored little-endian, 0x04030201 and then 0x08070605
		// give the bytes 01 to 08 in order.
		Map().SetWord(0x10007010 + i * 4, 0x04030201 + i * 0x04040404);
	}
	// The quadword count starts at bit 8, above the unchanged position: 0x100 + 0x28.
	EXPECT_EQ(0x128u, Map().GetWord(CIPU::IPU_BP));
	// Bit 40 of 01 02 03 04 05 06 07 08 ...
	EXPECT_EQ(0x06070809u, Map().GetWord(CIPU::IPU_TOP));
	EXPECT_EQ(0u, Map().GetWord(CIPU::IPU_TOP_HIGH));
	EXPECT_EQ(0u, Map().GetWord(0x1000203C));
}

TEST_F(IPUMachineTest, CscThroughChannelsFourAndThreeSetsTheCondition)
{
	m_machine->Resume();
	// Bit 3 stands for channel 3 here and in D_STAT, so the EE's condition follows the end of that
	// channel's transfer.
	Map().SetWord(D_PCR, 0x8);
	Map().SetWord(D_STAT, 0);
	EXPECT_EQ(0u, m_machine->GetEeContext().state.cop0[COP0_CPCOND0]);
	StartOutput(64);
	// 24 quadwords: the FIFO takes 15, the passes resume the channel.
	Feed(24, 128);
	Map().SetWord(CIPU::IPU_CMD, Command(CIPU::CMD_CSC, 1));
	ASSERT_TRUE(RunUntil([&]() { return m_machine->GetEeContext().state.cop0[COP0_CPCOND0] == 1; }));
	EXPECT_EQ(0x8u, Map().GetWord(D_STAT) & 0x8);
	EXPECT_EQ(0u, Map().GetWord(D4_QWC));
	for(uint32_t i = 0; i < 256; i++)
	{
		ASSERT_EQ(0x00808080u, ReadWord(m_machine->GetRam(), OUTPUT_ADDRESS + i * 4)) << i;
	}
	// The word just past the macroblock must stay untouched.
	EXPECT_EQ(0u, ReadWord(m_machine->GetRam(), OUTPUT_ADDRESS + 1024));
}

TEST_F(IPUMachineTest, StartingChannelThreeFlushesHeldOutput)
{
	m_machine->Resume();
	Feed(24, 128);
	Map().SetWord(CIPU::IPU_CMD, Command(CIPU::CMD_CSC, 1));
	// The command finishes with channel 3 stopped; its output is held, which the zero in RAM below
	// confirms.
	ASSERT_TRUE(RunUntil([&]() { return IsIpuIdle(); }));
	EXPECT_EQ(0u, ReadWord(m_machine->GetRam(), OUTPUT_ADDRESS));
	// The guest's CHCR write, not a command, brings the macroblock.
	StartOutput(64);
	ASSERT_TRUE(RunUntil([&]() { return Map().GetWord(D3_QWC) == 0; }));
	EXPECT_EQ(0x00808080u, ReadWord(m_machine->GetRam(), OUTPUT_ADDRESS + 1020));
	EXPECT_EQ(0u, Map().GetWord(D3_CHCR) & 0x100);
}

TEST_F(IPUMachineTest, ResetsAbandonAWaitingCommand)
{
	// Both ways of resetting must leave the same state, so they share the checks in the loop.
	const std::function<void(CPS2VM&)> resets[] = {
	    [](CPS2VM& machine) { machine.Reset(); },
	    [&](CPS2VM&) { Map().SetWord(CIPU::IPU_CTRL, CIPU::CTRL_RST); },
	};
	for(const auto& reset : resets)
	{
		// FDEC waits for bits that never come; channel 3 runs for it.
		StartOutput(4);
		Map().SetWord(CIPU::IPU_CMD, Command(CIPU::CMD_FDEC, 8));
		// Gives the command time to start waiting, so that the reset meets it in that state.
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
		EXPECT_FALSE(IsIpuIdle());
		testing::internal::CaptureStdout();
		reset(*m_machine);
		testing::internal::GetCapturedStdout();
		EXPECT_TRUE(IsIpuIdle());
		EXPECT_EQ(0u, Map().GetWord(CIPU::IPU_CMD));
		EXPECT_EQ(0u, Map().GetWord(CIPU::IPU_BP));
		EXPECT_EQ(0u, Map().GetWord(D3_CHCR) & 0x100);
		// The next program's bits are its own.
		m_machine->GetEeContext().state.pc = LOOP_ADDRESS;
		// The idle loop is planted again so that the passes below execute it whichever reset came
		// before.
		WriteWord(m_machine->GetRam(), LOOP_ADDRESS, 0x1000FFFF);
		WriteWord(m_machine->GetRam(), LOOP_ADDRESS + 4, 0);
		Feed(1, 0x5A);
		Map().SetWord(CIPU::IPU_CMD, Command(CIPU::CMD_FDEC, 0));
		ASSERT_TRUE(RunUntil([&]() { return IsIpuIdle(); }));
		EXPECT_EQ(0x5A5A5A5Au, Map().GetWord(CIPU::IPU_CMD));
		// FDEC with a skip of 0 only peeks: one quadword is in and the position is still 0.
		EXPECT_EQ(0x100u, Map().GetWord(CIPU::IPU_BP));
		// Empties the FIFO, so the next round also starts without input.
		Map().SetWord(CIPU::IPU_CMD, Command(CIPU::CMD_BCLR, 0));
		ASSERT_TRUE(RunUntil([&]() { return IsIpuIdle(); }));
	}
}

// No input is fed, so both commands are still pending when Destroy is called. If it waited for
// them to finish, the test would hang.
TEST_F(IPUMachineTest, DestroyWhileACommandWaitsReturns)
{
	for(bool threaded : {false, true})
	{
		SCOPED_TRACE(threaded);
		auto machine = std::make_unique<CPS2VM>();
		testing::internal::CaptureStdout();
		if(threaded)
		{
			machine->Initialize();
		}
		else
		{
			machine->CreateVM();
		}
		// A CSC that waits for its 384 bytes, and one queued behind it.
		machine->GetIpu().SetRegister(CIPU::IPU_CMD, Command(CIPU::CMD_CSC, 1));
		machine->GetIpu().SetRegister(CIPU::IPU_CMD, Command(CIPU::CMD_CSC, 1));
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
		machine->Destroy();
		testing::internal::GetCapturedStdout();
		EXPECT_EQ(nullptr, machine->GetRam());
	}
}

// A guest program of its own: channel 4 feeds a CSC command, channel 3 takes
// the macroblock back and the program waits on the DMA condition.
TEST_F(IPUMachineTest, GuestProgramConvertsAMacroblockThroughBothChannels)
{
	auto path = m_folder.Path() / "csc.elf";
	WriteBytes(path, g_colorSpaceConversion, g_colorSpaceConversion_SIZE);
	testing::internal::CaptureStdout();
	m_machine->GetOs().BootFromFile(Framework::PathToUtf8(path).c_str());
	testing::internal::GetCapturedStdout();
	m_machine->Resume();
	const uint8_t* ram = m_machine->GetRam();
	// The program writes 1 here when it is done. The word after it holds its copy of the DMA
	// status, and the pixels start at 0x00180010.
	ASSERT_TRUE(RunUntil([&]() { return ReadWord(ram, 0x00180000) == 1; }));
	// Y 100, Cb 128, Cr 200: R = 100 + 1.402 x 72 = 200.9, G = 100 - 0.71414 x 72 = 48.6, B = 100.
	for(uint32_t i = 0; i < 256; i++)
	{
		// Truncated, R 200 is 0xC8, G 48 is 0x30 and B 100 is 0x64, with red in the low byte.
		ASSERT_EQ(0x006430C8u, ReadWord(ram, 0x00180010 + i * 4)) << i;
	}
	EXPECT_EQ(0u, ReadWord(ram, 0x00180010 + 1024));
	EXPECT_EQ(0x8u, ReadWord(ram, 0x00180004) & 0x8);
	EXPECT_EQ(0u, Map().GetWord(D3_QWC));
	EXPECT_EQ(0u, Map().GetWord(D4_QWC));
	EXPECT_TRUE(IsIpuIdle());
}
