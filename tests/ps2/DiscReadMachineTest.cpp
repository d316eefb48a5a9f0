/*
 * Checks that reading disc sectors into memory discards the compiled blocks lying there, since
 * stale blocks would go on running the replaced code. One test goes through a guest program, with
 * one target in EE RAM and one in IOP RAM; the other calls the IOP's CdRead directly. Both plant
 * blocks at the target, read sector 16 over them, then look for the new bytes and the absence of a
 * block.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include "framework/PathUtils.h"
#include "iop/bios/IopBios.h"
#include "iop/modules/Cdvdman.h"
#include "ps2/AppConfig.h"
#include "ps2/PS2VM.h"
#include "ps2/PS2VM_Preferences.h"
#include "ps2/os/PS2OS.h"
#include "tests/TestSupport.h"
#include "tests/ps2/MachineProgramTest.h"
#include "g_discReadClient.h"
#include "g_testDisc.h"

using namespace MachineTestSupport;

namespace
{
	const uint32_t EE_TARGET = 0x00300000;
	const uint32_t IOP_TARGET = 0x00180000;
	const uint32_t IOP_CDREAD_TARGET = 0x00190000;
	// The primary volume descriptor's first bytes: type 1, "CD001", version 1.
	const std::string SECTOR_16_START("\x01"
	                                  "CD001\x01",
	                                  7);

	// Disc reads over RAM the EE or the IOP compiled code from: the
	// compiled blocks there go, as the code a game loads from its disc
	// replaces code that ran before.
	class DiscReadMachineTest : public CMachineProgramTest
	{
	protected:
		DiscReadMachineTest()
		{
			// The disc goes in before the reset, which is when it gets mounted.
			InsertDisc(g_testDisc, g_testDisc_SIZE);
			testing::internal::CaptureStdout();
			m_machine->Reset();
			m_output = testing::internal::GetCapturedStdout();
		}

		CMipsExecutor& IopExecutor()
		{
			return m_machine->GetIop().m_executor;
		}

		std::string Bytes(const uint8_t* memory, uint32_t address) const
		{
			return std::string(reinterpret_cast<const char*>(memory + address), SECTOR_16_START.size());
		}
	};
}

TEST_F(DiscReadMachineTest, CdvdfsvReadsDropCompiledBlocksInBothRams)
{
	testing::internal::CaptureStdout();
	BootProgram("client.elf", g_discReadClient, g_discReadClient_SIZE);
	// The blocks are planted by hand and never run. They must be seen to exist before the reads,
	// or finding none afterwards would prove nothing.
	m_machine->GetEeExecutor().CreateBlock(EE_TARGET, EE_TARGET + 12);
	IopExecutor().CreateBlock(IOP_TARGET, IOP_TARGET + 12);
	ASSERT_NE(nullptr, m_machine->GetEeExecutor().FindBlockAt(EE_TARGET));
	ASSERT_NE(nullptr, IopExecutor().FindBlockAt(IOP_TARGET));
	RunUntilDone();
	m_output += testing::internal::GetCapturedStdout();
	// The first result word is the program's completion mark, so it is asserted before the two
	// read results after it are trusted to mean anything.
	ASSERT_EQ(1U, ReadWord(m_machine->GetRam(), RESULTS)) << m_output;
	EXPECT_EQ(0U, ReadWord(m_machine->GetRam(), RESULTS + 4));
	EXPECT_EQ(0U, ReadWord(m_machine->GetRam(), RESULTS + 8));
	EXPECT_EQ(SECTOR_16_START, Bytes(m_machine->GetRam(), EE_TARGET));
	EXPECT_EQ(SECTOR_16_START, Bytes(m_machine->GetIop().m_ram, IOP_TARGET));
	EXPECT_EQ(nullptr, m_machine->GetEeExecutor().FindBlockAt(EE_TARGET));
	EXPECT_EQ(nullptr, IopExecutor().FindBlockAt(IOP_TARGET));
}

TEST_F(DiscReadMachineTest, CdvdmanReadDropsCompiledIopBlocks)
{
	IopExecutor().CreateBlock(IOP_CDREAD_TARGET, IOP_CDREAD_TARGET + 12);
	ASSERT_NE(nullptr, IopExecutor().FindBlockAt(IOP_CDREAD_TARGET));
	// Sector 16, one sector, with no guest program involved. At 2048 bytes a sector the data comes
	// from byte 0x8000 of the image.
	m_machine->GetIopOs().GetCdvdman()->CdRead(16, 1, IOP_CDREAD_TARGET, 0);
	EXPECT_EQ(SECTOR_16_START, Bytes(m_machine->GetIop().m_ram, IOP_CDREAD_TARGET));
	EXPECT_EQ(nullptr, IopExecutor().FindBlockAt(IOP_CDREAD_TARGET));
}
