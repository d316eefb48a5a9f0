/*
 * Feeds hand-built VIF packets to a whole PS2 machine and checks what reaches VU memory, the VIF
 * registers and the DMA channel. A test places its packet in EE RAM, starts a channel through the
 * I/O ports, and then reads the outcome at once or after running passes. Work that needs no wait
 * is finished inside the port write itself; a transfer held up by a running VU1 moves on from the
 * passes. The fixture parks the EE in an idle loop, so that what changes comes from the packet.
 * Save, load and reset tests first leave non-default state behind, so that a missed field shows.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>
#include "framework/PathUtils.h"
#include "mips/MemoryMap.h"
#include "mips/MipsExecutor.h"
#include "ps2/vu/VuExecutor.h"
#include "ps2/PS2VM.h"
#include "ps2/Ps2Const.h"
#include "ps2/ee/VPU.h"
#include "ps2/ee/VPU1.h"
#include "tests/TestSupport.h"
#include "tests/gs/GSHandlerStub.h"
#include "tests/ps2/MachineTestSupport.h"
#include "g_machinePrograms.h"
#include "g_sampleState.h"

using namespace MachineTestSupport;

namespace
{
	enum : uint32_t
	{
		D0_CHCR = 0x10008000,
		D1_CHCR = 0x10009000,
		// Bit 0 is the direction, from memory, and bit 8 (0x100) the start bit, which the tests
		// read back to see whether the channel is still busy. The mode bits stay 0, a normal
		// transfer.
		CHCR_START_FROM_MEMORY = 0x101,
		MADR = 0x10,
		QWC = 0x20,
		PACKET_ADDRESS = 0x01000000,
		// A byte address in micro memory. MSCAL counts in 8-byte instruction pairs, so packets
		// pass PROGRAM_B / 8 = 0x20.
		PROGRAM_B = 0x100,
	};

	// Builds one VIF code word: command in the top byte, count in the next, immediate in the low
	// half. UnpackV4_32(1, 0x3F) gives 0x6C01003F. Nothing is masked, so an immediate above 0xFFFF
	// would spill into the count.
	uint32_t Code(uint32_t command, uint32_t num = 0, uint32_t immediate = 0)
	{
		return (command << 24) | (num << 16) | immediate;
	}
	uint32_t Stcycl(uint32_t cl, uint32_t wl)
	{
		return Code(0x01, 0, (wl << 8) | cl);
	}
	uint32_t Stmod(uint32_t mode)
	{
		return Code(0x05, 0, mode);
	}
	// The address counts quadwords, not bytes: 0x3F lands at byte 0x3F0 of VU memory. Each vector
	// takes four data words after the code.
	uint32_t UnpackV4_32(uint32_t num, uint32_t address)
	{
		return Code(0x6C, num, address);
	}

	class VifMachineTest : public ::testing::Test
	{
	protected:
		VifMachineTest()
		    : m_currentDirectory(m_folder.Path())
		{
		}

		void SetUp() override
		{
			// The members are destroyed in reverse order of declaration, so the machine goes
			// before the directory it works in.
			m_machine = MakeMachine();
			// The EE waits in the kernel's idle loop while the passes run.
			m_machine->GetEeContext().state.pc = 0x1FC03100;
			m_machine->Resume();
		}

		void TearDown() override
		{
			// Only tests that called CreateGSHandler have a handler to destroy; in the others m_gs
			// is still null.
			if(m_machine && m_gs != nullptr)
			{
				m_machine->DestroyGSHandler();
			}
		}

		void CreateGSHandler()
		{
			m_machine->CreateGSHandler(
			    [this]()
			    {
				    // The factory keeps a plain pointer for the fixture, which never deletes it;
				    // TearDown has the machine destroy the handler. The assertion below also
				    // requires the factory to have run before the call returns.
				    m_gs = new TestSupport::CGSHandlerStub();
				    return m_gs;
			    });
			ASSERT_NE(nullptr, m_gs);
		}

		// Words padded to whole quadwords in EE RAM; the quadword count.
		uint32_t Place(const std::vector<uint32_t>& words, uint32_t address = PACKET_ADDRESS)
		{
			std::vector<uint32_t> padded = words;
			// The DMA moves whole quadwords, so six words become eight and the count is 2. Zero
			// words are VIF NOPs between codes, but inside an unfinished UNPACK they would be
			// taken as data.
			while(padded.size() % 4 != 0)
			{
				padded.push_back(0);
			}
			memcpy(m_machine->GetRam() + address, padded.data(), padded.size() * 4);
			return static_cast<uint32_t>(padded.size() / 4);
		}

		// A normal transfer started the way the guest starts it.
		void StartChannel(uint32_t chcr, uint32_t address, uint32_t count)
		{
			// Address and count go first, because the CHCR write starts the transfer with whatever
			// they hold by then.
			m_machine->IOPortWriteHandler(chcr + MADR, address);
			m_machine->IOPortWriteHandler(chcr + QWC, count);
			m_machine->IOPortWriteHandler(chcr, CHCR_START_FROM_MEMORY);
		}

		uint32_t Read(uint32_t address)
		{
			return m_machine->IOPortReadHandler(address);
		}

		uint32_t Vu1Word(uint32_t offset)
		{
			return ReadWord(m_machine->GetVuMem1(), offset);
		}

		// Takes SaveState or LoadState as a member pointer and drops what it prints. A result of 0
		// means success.
		uint32_t Run(uint32_t (CPS2VM::*action)(const char*), const std::filesystem::path& path)
		{
			testing::internal::CaptureStdout();
			uint32_t result = ((*m_machine).*action)(Framework::PathToUtf8(path).c_str());
			testing::internal::GetCapturedStdout();
			return result;
		}

		CVPU1& Vpu1()
		{
			return m_machine->GetVif().GetVpu1();
		}

		// Pairs as (lower, upper) words into VU1 micro memory.
		void WriteProgram(uint32_t address, const std::vector<std::pair<uint32_t, uint32_t>>& pairs)
		{
			for(const auto& pair : pairs)
			{
				// The lower instruction sits at the lower address of the pair, the upper one 4
				// bytes after it.
				WriteWord(m_machine->GetMicroMem1(), address, pair.first);
				WriteWord(m_machine->GetMicroMem1(), address + 4, pair.second);
				address += 8;
			}
		}

		// Program A counts VI1 down from 2,047 (6,141 pairs, more than a
		// pass's slice); program B sets VI3 to 9.
		void WritePrograms()
		{
			const uint32_t upperNop = 0x000002FF;
			const uint32_t upperNopE = 0x400002FF;
			const uint32_t lowerNop = 0x8000033C;
			const uint32_t iaddiuVi1 = 0x10010000 | 0x7FF;
			// The five-bit immediate 0x1F is -1.
			const uint32_t iaddiVi1Minus1 = 0x80000000 | (1 << 16) | (1 << 11) | (0x1F << 6) | 0x32;
			// The 11-bit offset 0x7FE is -2 pairs, counted from the pair after the branch: 0x18 -
			// 0x10 = 0x08. The comparison is with VI0, which is always 0.
			const uint32_t ibneVi1Back = (0x29U << 25) | (1 << 16) | 0x7FE; // to 0x08 from 0x10
			// The loop is three pairs long, the NOP at 0x18 being the branch's delay slot, and 3 *
			// 2,047 = 6,141. The E bit at 0x20 ends the program after one more pair, hence the
			// last NOP.
			WriteProgram(0, {{iaddiuVi1, upperNop},
			                 {iaddiVi1Minus1, upperNop},
			                 {ibneVi1Back, upperNop},
			                 {lowerNop, upperNop},
			                 {lowerNop, upperNopE},
			                 {lowerNop, upperNop}});
			WriteProgram(PROGRAM_B, {{0x10030009, upperNopE}, {lowerNop, upperNop}});
		}

		TestSupport::CTempDirectory m_folder;
		CCurrentDirectory m_currentDirectory;
		std::unique_ptr<CPS2VM> m_machine;
		TestSupport::CGSHandlerStub* m_gs = nullptr;
	};
}

// The transfer completes within the CHCR write: no pass is run before the start bit and the count
// are read as 0.
TEST_F(VifMachineTest, ChannelOneUnpacksIntoVu1Memory)
{
	uint32_t count = Place({Stcycl(1, 1), UnpackV4_32(1, 0x3F), 1, 2, 3, 4});
	StartChannel(D1_CHCR, PACKET_ADDRESS, count);
	EXPECT_EQ(0U, Read(D1_CHCR) & 0x100);
	EXPECT_EQ(0U, m_machine->GetDmac().GetChannel(1).QWC);
	for(uint32_t i = 0; i < 4; i++)
	{
		EXPECT_EQ(i + 1, Vu1Word(0x3F0 + 4 * i));
	}
}

// The channel must still finish, or a guest polling it would wait forever. The cycle register
// staying 0 shows that even the STCYCL was not carried out.
TEST_F(VifMachineTest, ChannelZeroIsAcceptedAndDropped)
{
	uint32_t count = Place({Stcycl(1, 1), UnpackV4_32(1, 0), 1, 2, 3, 4});
	StartChannel(D0_CHCR, PACKET_ADDRESS, count);
	EXPECT_EQ(0U, Read(D0_CHCR) & 0x100);
	EXPECT_EQ(0U, m_machine->GetDmac().GetChannel(0).QWC);
	EXPECT_EQ(0U, ReadWord(m_machine->GetVuMem0(), 0));
	EXPECT_EQ(0U, m_machine->GetVif().GetVpu0().GetCycle());
}

// BASE comes before OFFSET, since OFFSET copies BASE into TOPS. The closing MSCAL is needed too:
// starting a program is what moves TOPS (0x20) into TOP and the pending 0x155 into ITOP.
TEST_F(VifMachineTest, VectorUnitsReadTopAndItop)
{
	uint32_t count = Place({Code(0x03, 0, 0x20), Code(0x02, 0, 0x40), Code(0x04, 0, 0x155), Code(0x14)});
	StartChannel(D1_CHCR, PACKET_ADDRESS, count);
	EXPECT_EQ(0x20U, m_machine->Vu1IOPortReadHandler(0x8400));
	EXPECT_EQ(0x155U, m_machine->Vu1IOPortReadHandler(0x8420));
	EXPECT_EQ(0xCCCCCCCCU, m_machine->Vu1IOPortReadHandler(0x8404));
	// VIF0 drops its data: its ITOP stays 0, and other addresses read 0.
	EXPECT_EQ(0U, m_machine->Vu0IOPortReadHandler(0x8420));
	EXPECT_EQ(0U, m_machine->Vu0IOPortReadHandler(0x8400));
	// The same reads through VU1's address space.
	EXPECT_EQ(0x20U, m_machine->GetVu1Context().memoryMap->GetWord(0x8400));
	EXPECT_EQ(0x155U, m_machine->GetVu1Context().memoryMap->GetWord(0x8420));
}

TEST_F(VifMachineTest, WaitingVif1StallsChannelOneUntilVu1Stops)
{
	WritePrograms();
	// The second MSCAL meets the running VU1: the rest of the block waits.
	uint32_t count = Place({Code(0x14, 0, 0), Code(0x14, 0, PROGRAM_B / 8), 0, 0, 0, 0, Stcycl(1, 1), UnpackV4_32(1, 0),
	                        5, 6, 7, 8, Stmod(1), 0, 0, 0});
	StartChannel(D1_CHCR, PACKET_ADDRESS, count);
	Dmac::CChannel& channel = m_machine->GetDmac().GetChannel(1);
	EXPECT_EQ(0x100U, channel.CHCR & 0x100);
	// Four quadwords were sent and the first, holding both MSCALs, was taken; the UNPACK and STMOD
	// are in the three left.
	EXPECT_EQ(3U, channel.QWC);
	EXPECT_EQ(CVPU::STAT_VEW, Vpu1().GetStat() & CVPU::STAT_VEW);

	// Program A takes more than one pass's slice; the channel waits for it.
	unsigned int passes = 0;
	// The limit of 10 turns a VU1 that never stops into a failed assertion instead of a hang. The
	// checks inside also cover the pass in which VU1 stops: the channel does not resume in that
	// same pass.
	while(m_machine->IsVu1Running() && passes < 10)
	{
		RunPasses(*m_machine, 1);
		passes++;
		EXPECT_EQ(3U, channel.QWC) << passes;
		EXPECT_EQ(0U, Vu1Word(0)) << passes;
	}
	EXPECT_GE(passes, 2U);
	ASSERT_FALSE(m_machine->IsVu1Running());
	EXPECT_EQ(0U, m_machine->GetVu1Context().state.vi[1]);

	// The next pass resumes the channel: program B starts, and runs to its
	// E bit, and the transfer goes on.
	RunPasses(*m_machine, 1);
	EXPECT_EQ(0U, channel.CHCR & 0x100);
	EXPECT_EQ(9U, m_machine->GetVu1Context().state.vi[3]);
	EXPECT_FALSE(m_machine->IsVu1Running());
	EXPECT_EQ(5U, Vu1Word(0));
	EXPECT_EQ(8U, Vu1Word(12));
	EXPECT_EQ(1U, Vpu1().GetMode());
}

// Both MSCALs fit in one quadword, so no DMA data is left to wait. The second start has to be
// remembered by the VIF and carried out by a later pass, without the channel's help.
TEST_F(VifMachineTest, ProgramWaitingAtTheEndOfATransferStartsWhenVu1Stops)
{
	WritePrograms();
	uint32_t count = Place({Code(0x14, 0, 0), Code(0x14, 0, PROGRAM_B / 8)});
	StartChannel(D1_CHCR, PACKET_ADDRESS, count);
	// Accepted whole: the channel has ended, the VIF still waits.
	EXPECT_EQ(0U, Read(D1_CHCR) & 0x100);
	EXPECT_EQ(CVPU::STAT_VEW, Vpu1().GetStat() & CVPU::STAT_VEW);

	for(unsigned int passes = 0; m_machine->IsVu1Running() && passes < 10; passes++)
	{
		RunPasses(*m_machine, 1);
	}
	ASSERT_FALSE(m_machine->IsVu1Running());
	// VU1 has stopped, yet program B has not run; that takes the next pass.
	EXPECT_EQ(0U, m_machine->GetVu1Context().state.vi[3]);
	RunPasses(*m_machine, 1);
	EXPECT_EQ(9U, m_machine->GetVu1Context().state.vi[3]);
	EXPECT_EQ(0U, Vpu1().GetStat() & CVPU::STAT_VEW);
}

// A dropped transfer still ends its channel, but leaves VU1 memory untouched. The same packet is
// sent again on the drawn frame, which shows that the skipping alone made the difference.
TEST_F(VifMachineTest, SkippedFramesDropVif1Transfers)
{
	m_machine->SetFrameSkip(1);
	// Frame 1 of every 2 is skipped, frame 2 drawn.
	m_machine->OnNewFrame();
	EXPECT_FALSE(m_machine->GetVif().IsEnabled());
	uint32_t count = Place({Stcycl(1, 1), UnpackV4_32(1, 0), 1, 2, 3, 4});
	StartChannel(D1_CHCR, PACKET_ADDRESS, count);
	EXPECT_EQ(0U, Read(D1_CHCR) & 0x100);
	EXPECT_EQ(0U, Vu1Word(0));

	m_machine->OnNewFrame();
	EXPECT_TRUE(m_machine->GetVif().IsEnabled());
	StartChannel(D1_CHCR, PACKET_ADDRESS, count);
	EXPECT_EQ(1U, Vu1Word(0));
}

// Gives the checked state something to lose: row 0 is 1, BASE and TOP are 0x20, TOPS is 0x60, VU1
// is running, a block is compiled and the frame skip has disabled the VIF.
TEST_F(VifMachineTest, ResetClearsTheVif)
{
	uint32_t count = Place({Code(0x30), 1, 2, 3, 4, Code(0x03, 0, 0x20), Code(0x02, 0, 0x40), Code(0x14)});
	StartChannel(D1_CHCR, PACKET_ADDRESS, count);
	m_machine->SetFrameSkip(1);
	m_machine->OnNewFrame();
	Vpu1().GetExecutor().CreateBlock(0, 4);
	ASSERT_TRUE(Vpu1().IsRunning());

	m_machine->Reset();
	EXPECT_FALSE(Vpu1().IsRunning());
	EXPECT_TRUE(m_machine->GetVif().IsEnabled());
	EXPECT_EQ(0U, Vpu1().GetRow(0));
	EXPECT_EQ(0U, Vpu1().GetBASE());
	EXPECT_EQ(0U, Vpu1().GetTOP());
	EXPECT_EQ(0U, Vpu1().GetTOPS());
	EXPECT_EQ(0U, Vpu1().GetStat());
	EXPECT_EQ(0U, Vpu1().GetExecutor().GetBlockCount());
}

TEST_F(VifMachineTest, LoadedStateRestoresTheVifAndEmptiesItsReader)
{
	CreateGSHandler();
	// VIF1 is left inside a V4-32 element with 8 of its bytes read, with
	// VU1 running and double buffering set up.
	uint32_t count = Place({Code(0x30), 1, 2, 3, 4, Code(0x03, 0, 0x20), Code(0x02, 0, 0x40), Code(0x04, 0, 0x77),
	                        Code(0x14, 0, 2), 0, 0, Stcycl(1, 1), 0, UnpackV4_32(1, 0), 0x10, 0x20});
	// Exactly 16 words, so Place added no padding. A padding word would have been read as part of
	// the unfinished element.
	ASSERT_EQ(4U, count);
	StartChannel(D1_CHCR, PACKET_ADDRESS, count);
	ASSERT_EQ(CVPU::STAT_VPS_WAITING, Vpu1().GetStat() & CVPU::STAT_VPS);
	auto path = m_folder.Path() / "state.zip";
	ASSERT_EQ(0U, Run(&CPS2VM::SaveState, path));

	m_machine->Reset();
	m_machine->GetEeContext().state.pc = 0x1FC03100;
	m_machine->Resume();
	// Blocks are compiled in both executors so that the load has something to discard; code
	// compiled before it may not match the loaded micro memory.
	Vpu1().GetExecutor().CreateBlock(0, 4);
	m_machine->GetVif().GetVpu0().GetExecutor().CreateBlock(0, 4);
	ASSERT_EQ(0U, Run(&CPS2VM::LoadState, path));
	EXPECT_TRUE(Vpu1().IsRunning());
	EXPECT_EQ(0x20U, m_machine->Vu1IOPortReadHandler(0x8400));
	EXPECT_EQ(0x77U, m_machine->Vu1IOPortReadHandler(0x8420));
	// TOP keeps the 0x20 the program started with, while MSCAL moved TOPS on to BASE + OFFSET =
	// 0x20 + 0x40 and set DBF.
	EXPECT_EQ(0x60U, Vpu1().GetTOPS());
	EXPECT_EQ(3U, Vpu1().GetRow(2));
	EXPECT_EQ(0x101U, Vpu1().GetCycle());
	EXPECT_EQ(CVPU::STAT_DBF | CVPU::STAT_VPS_WAITING, Vpu1().GetStat());
	EXPECT_EQ(0U, Vpu1().GetExecutor().GetBlockCount());
	EXPECT_EQ(0U, m_machine->GetVif().GetVpu0().GetExecutor().GetBlockCount());

	// The element is made of the next transfer's bytes alone.
	count = Place({0x100, 0x200, 0x300, 0x400, Stmod(1)});
	StartChannel(D1_CHCR, PACKET_ADDRESS, count);
	// Had the 8 bytes read earlier been kept, the element would begin with 0x10 and 0x20, and
	// 0x300 would be taken as a VIF code. The STMOD taking effect shows that exactly 16 bytes were
	// used.
	EXPECT_EQ(0x100U, Vu1Word(0));
	EXPECT_EQ(0x400U, Vu1Word(12));
	EXPECT_EQ(1U, Vpu1().GetMode());
}

// The load must succeed and also clear the row, TOP and running flag set just before, rather than
// let them leak into the loaded state.
TEST_F(VifMachineTest, ArchiveFromBeforeTheVifStartsItAfresh)
{
	CreateGSHandler();
	uint32_t count = Place({Code(0x30), 1, 2, 3, 4, Code(0x03, 0, 0x20), Code(0x02, 0, 0x40), Code(0x14)});
	StartChannel(D1_CHCR, PACKET_ADDRESS, count);
	ASSERT_TRUE(Vpu1().IsRunning());

	auto path = m_folder.Path() / "SampleState.zip";
	WriteBytes(path, g_sampleState, g_sampleState_SIZE);
	ASSERT_EQ(0U, Run(&CPS2VM::LoadState, path));
	EXPECT_FALSE(Vpu1().IsRunning());
	EXPECT_EQ(0U, Vpu1().GetRow(0));
	EXPECT_EQ(0U, Vpu1().GetTOP());
	EXPECT_EQ(0U, Vpu1().GetStat());
}

TEST_F(VifMachineTest, Vu1BreakpointStopsThePassOnlyWhileVu1Runs)
{
	CMIPSCpu& vu1 = m_machine->GetVu1Context();
	vu1.state.pc = 0x40;
	vu1.ToggleBreakpoint(0x40);
	RunPasses(*m_machine, 2);
	EXPECT_EQ(CVirtualMachine::RUNNING, m_machine->GetStatus());

	// Marks VU1 as running without an MSCAL, which would have moved the program counter away from
	// the breakpoint at 0x40.
	m_machine->GetVif().SetVpuStatBits(CVIF::VPU_STAT_VU1_RUNNING);
	RunPasses(*m_machine, 1);
	EXPECT_EQ(CVirtualMachine::PAUSED, m_machine->GetStatus());
}

// Saves with three things in progress: program A partway through its count, program B waiting in
// the VIF, and channel 1 stalled. Nothing is placed or started again after the load, so the passes
// have to finish from the restored state.
TEST_F(VifMachineTest, StateSavedWhileVu1RunsFinishesTheWork)
{
	CreateGSHandler();
	WritePrograms();
	uint32_t count = Place({Code(0x14, 0, 0), Code(0x14, 0, PROGRAM_B / 8), 0, 0, 0, 0, Stcycl(1, 1), UnpackV4_32(1, 0),
	                        5, 6, 7, 8, Stmod(1), 0, 0, 0});
	StartChannel(D1_CHCR, PACKET_ADDRESS, count);
	RunPasses(*m_machine, 1);
	ASSERT_TRUE(m_machine->IsVu1Running());
	uint32_t counter = m_machine->GetVu1Context().state.vi[1];
	ASSERT_NE(0U, counter);
	auto path = m_folder.Path() / "state.zip";
	ASSERT_EQ(0U, Run(&CPS2VM::SaveState, path));

	m_machine->Reset();
	m_machine->GetEeContext().state.pc = 0x1FC03100;
	m_machine->Resume();
	ASSERT_EQ(0U, Run(&CPS2VM::LoadState, path));
	EXPECT_TRUE(m_machine->IsVu1Running());
	// The same count as at the save: the program goes on from where it was instead of starting
	// over at 2,047.
	EXPECT_EQ(counter, m_machine->GetVu1Context().state.vi[1]);
	for(unsigned int passes = 0; m_machine->IsVu1Running() && passes < 10; passes++)
	{
		RunPasses(*m_machine, 1);
	}
	ASSERT_FALSE(m_machine->IsVu1Running());
	EXPECT_EQ(0U, m_machine->GetVu1Context().state.vi[1]);
	// The stalled transfer goes on with program B and the UNPACK.
	RunPasses(*m_machine, 1);
	Dmac::CChannel& channel = m_machine->GetDmac().GetChannel(1);
	EXPECT_EQ(0U, channel.CHCR & 0x100);
	EXPECT_EQ(9U, m_machine->GetVu1Context().state.vi[3]);
	EXPECT_EQ(5U, Vu1Word(0));
	EXPECT_EQ(1U, Vpu1().GetMode());
}

TEST_F(VifMachineTest, InvalidUnpackFormatStopsTheMachineVisibly)
{
	// Guest code starts channel 1 on an UNPACK of format 0x3, inside a
	// compiled block.
	uint32_t count = Place({Code(0x63, 1, 0), 1, 2, 3});
	ASSERT_EQ(1U, count);
	memcpy(m_machine->GetRam() + g_machinePrograms_ADDRESS, g_machinePrograms, sizeof(g_machinePrograms));
	// Replaces the idle loop set in SetUp, so the bad packet is met while RunPass executes guest
	// code. The pass must return normally, with the message printed and the machine paused.
	m_machine->GetEeContext().state.pc = g_machinePrograms_vif1Start;
	testing::internal::CaptureStdout();
	m_machine->RunPass();
	std::string output = testing::internal::GetCapturedStdout();
	EXPECT_NE(std::string::npos, output.find("PS2VM: Invalid unpack format.\r\n")) << output;
	EXPECT_EQ(CVirtualMachine::PAUSED, m_machine->GetStatus());
}
