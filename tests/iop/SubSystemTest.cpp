/*
 * Runs a whole IOP subsystem with a fake kernel that logs what it is told, and checks the memory
 * map, execution slices, sound DMA, reset and saved state. Tests reach devices through the memory
 * map as guest code would and compare with the device objects behind it. For execution they put
 * code into IOP RAM, set pc and call ExecuteCpu, which hands a pending interrupt to the kernel,
 * runs blocks, passes the ticks on and then reports an exception. A reset drops the kernel, so the
 * fixture attaches its fake afterwards, and a test that resets again goes on without one.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "framework/MemStream.h"
#include "framework/PtrStream.h"
#include "framework/ZipArchiveReader.h"
#include "framework/ZipArchiveWriter.h"
#include "iop/SubSystem.h"
#include "mips/BasicBlock.h"
#include "mips/MIPSAssembler.h"
#include "mips/MemoryMap.h"
#include "tests/iop/FakeIopBios.h"
#include "g_iopAccess.h"

using Iop::CDmac;
using Iop::CSubSystem;
using IopTestSupport::CFakeIopBios;

namespace
{
	enum : uint32_t
	{
		INTC_STATUS0 = 0x1F801070,
		INTC_MASK0 = 0x1F801074,
		INTC_STATUS1 = 0x1F801078,
		INTC_MASK1 = 0x1F80107C,
		DICR = 0x1F8010F4,
		// Channel 4 feeds sound core 0, channel 8 core 1.
		CH4_MADR = 0x1F8010C0,
		CH4_BCR = 0x1F8010C4,
		CH4_CHCR = 0x1F8010C8,
		CH8_MADR = 0x1F801500,
		CH8_BCR = 0x1F801504,
		CH8_CHCR = 0x1F801508,
		COUNTER0_COUNT = 0x1F801100,
		COUNTER0_MODE = 0x1F801104,
		COUNTER0_TARGET = 0x1F801108,
		COUNTER2_COUNT = 0x1F801120,
		COUNTER2_MODE = 0x1F801124,
		COUNTER2_TARGET = 0x1F801128,
		SPU_VOICE2_ADDRESS = 0x1F801C26,
		SPU_BUFFER_ADDR = 0x1F801DA6,
		SPU_DATA = 0x1F801DA8,
		SPU2_TRANSFER_HI = 0x1F9001A8,
		SPU2_TRANSFER_LO = 0x1F9001AA,
		SPU2_CORE1_ADMA = 0x1F9005B0,
		SPU2_REVERB_END = 0x1F90033C,
		SPU2_VOICE2_CURRENT_HI = 0x1F9001E0,
		SPU2_VOICE2_CURRENT_LO = 0x1F9001E2,

		CHCR_START = 0x01000000,
		JR_RA = 0x03E00008,
		// The idle stub as the kernel lays it out: ADDIU v0, r0, 0x668;
		// SYSCALL.
		IDLE_STUB = 0x120,
		CODE = 0x1000,
	};

	uint32_t Word(const uint8_t* memory, uint32_t offset)
	{
		uint32_t value = 0;
		memcpy(&value, memory + offset, sizeof(value));
		return value;
	}

	class IopSubSystemTest : public testing::Test
	{
	protected:
		IopSubSystemTest()
		    : m_iop(std::make_unique<CSubSystem>())
		    , m_map(*m_iop->m_cpu.memoryMap)
		{
			m_iop->Reset();
			m_bios = std::make_shared<CFakeIopBios>(*m_iop);
			m_iop->SetBios(m_bios);
		}

		// Writes code with the project's assembler at an IOP RAM address,
		// then JR RA / NOP after its words to end the function there.
		template <typename Writer> void Assemble(uint32_t address, uint32_t words, Writer writer)
		{
			CMIPSAssembler assembler(reinterpret_cast<uint32_t*>(m_iop->m_ram + address));
			writer(assembler);
			assembler.ResolveLabelReferences();
			const uint32_t end[] = {JR_RA, 0};
			// words must equal the number of instructions the writer emits: with fewer the ending
			// overwrites code, with more it leaves a gap. The 0 is the NOP in the jump's delay
			// slot.
			memcpy(m_iop->m_ram + address + words * 4, end, sizeof(end));
		}

		void WriteIdleStub()
		{
			Assemble(IDLE_STUB, 2,
			         [](CMIPSAssembler& a)
			         {
				         a.ADDIU(2, 0, 0x668);
				         a.SYSCALL();
			         });
		}

		std::unique_ptr<CSubSystem> m_iop;
		// Refers to the map inside the CPU, so it stays usable across Reset and needs m_iop
		// declared before it.
		CMemoryMap& m_map;
		// The fixture keeps its own share, so the log can still be read after the subsystem has
		// let go of the kernel.
		std::shared_ptr<CFakeIopBios> m_bios;
	};
}

TEST_F(IopSubSystemTest, IoMapAnswersItsRegistersAndZeroElsewhere)
{
	EXPECT_EQ(0x14802000U, m_map.GetWord(0x1F801814));
	// The word at 0x1F801814 is a constant, and writing it changes nothing.
	m_map.SetWord(0x1F801814, 0);
	EXPECT_EQ(0x14802000U, m_map.GetWord(0x1F801814));
	// Channel 1 has no registers, nor has anything else not in the table.
	const uint32_t unlisted[] = {0x1F801090, 0x1F801000, 0x1F801060, 0x1F8010F8, 0x1F801140, 0x1F801510,
	                             0x1F801810, 0x1F801818, 0x1F801E00, 0x1F910000, 0x1F9FFFFC};
	for(uint32_t address : unlisted)
	{
		m_map.SetWord(address, 0xFFFFFFFF);
		EXPECT_EQ(0U, m_map.GetWord(address)) << std::hex << address;
		EXPECT_EQ(0U, m_iop->ReadIoRegister(address)) << std::hex << address;
	}
	// None of those writes reached a device.
	EXPECT_EQ(0U, m_iop->m_intc.GetStatus());
	EXPECT_EQ(0U, m_iop->m_intc.GetMask());
	EXPECT_EQ(0U, m_iop->m_dmac.GetDicr());
	EXPECT_EQ(0U, m_iop->m_dmac.GetDpcr());
	EXPECT_EQ(0U, m_iop->WriteIoRegister(INTC_MASK0, 0x12));
	EXPECT_EQ(0x12U, m_map.GetWord(INTC_MASK0));
}

TEST_F(IopSubSystemTest, DicrFlagsWrittenAsOneAreCleared)
{
	// Flag bit 24 is set and then written as one, which clears it; the lower bits take the written
	// zeros. Bit 31 reads 0 even though it was written as one.
	m_iop->m_dmac.SetDicr(0x81800010);
	m_map.SetWord(DICR, 0x81000000);
	EXPECT_EQ(0U, m_map.GetWord(DICR));
	m_map.SetWord(0x1F8010F0, 0x07654321);
	EXPECT_EQ(0x07654321U, m_map.GetWord(0x1F8010F0));
}

TEST_F(IopSubSystemTest, InterruptStatusIsAcknowledgedByItsZeroBits)
{
	for(unsigned int line : {3, 4, 36})
	{
		m_iop->m_intc.AssertLine(line);
	}
	m_map.SetWord(INTC_STATUS0, 0xFFFFFFF7);
	EXPECT_EQ(0x10U, m_map.GetWord(INTC_STATUS0));
	EXPECT_EQ(0x10U, m_map.GetWord(INTC_STATUS1));
	m_map.SetWord(INTC_STATUS1, 0);
	EXPECT_EQ(0U, m_map.GetWord(INTC_STATUS1));
	m_map.SetWord(INTC_MASK1, 0x100);
	EXPECT_EQ(0x100U, m_map.GetWord(INTC_MASK1));
	EXPECT_EQ(0x10000000000ULL, m_iop->m_intc.GetMask());
}

TEST_F(IopSubSystemTest, GuestCodeReachesRamMirrorsScratchpadAndRegisters)
{
	memcpy(m_iop->m_ram + g_iopAccess_ADDRESS, g_iopAccess, sizeof(g_iopAccess));
	MIPSCPUSTATE& state = m_iop->m_cpu.state;
	state.pc = g_iopAccess_access;
	// The program may need more than one slice. The limit of four keeps a program that never
	// reaches its end from hanging the test.
	for(int slice = 0; slice < 4 && m_bios->exceptions == 0; slice++)
	{
		m_iop->ExecuteCpu(false);
	}
	ASSERT_EQ(1, m_bios->exceptions);
	// The exception has to come from the program's end, not from a failed access on the way.
	EXPECT_EQ(g_iopAccess_done, state.cop0[COP0_EPC]);
	EXPECT_EQ(0x12345678U, Word(m_iop->m_ram, 0x100));
	EXPECT_EQ(0x12345678U, state.gpr[16].w[0]); // 0x00200100
	EXPECT_EQ(0x12345678U, state.gpr[17].w[0]); // 0x00600100
	EXPECT_EQ(0x12345678U, state.gpr[18].w[0]); // 0x80400100
	EXPECT_EQ(0x12345678U, Word(m_iop->m_scratchPad, 0x3FC));
	EXPECT_EQ(0x14802000U, state.gpr[19].w[0]);
	EXPECT_EQ(0U, state.gpr[20].w[0]);
	EXPECT_EQ(0xEF, m_iop->m_spuRam[0x91A0]);
	EXPECT_EQ(0xBE, m_iop->m_spuRam[0x91A1]);
	EXPECT_EQ(0x1234U, state.gpr[21].w[0]);
	// The mirrors are one memory: a store through the last lands at the start.
	m_map.SetWord(0x00600104, 0xCAFEF00D);
	EXPECT_EQ(0xCAFEF00DU, Word(m_iop->m_ram, 0x104));
	EXPECT_EQ(0xCAFEF00DU, m_map.GetWord(0x00200104));
	EXPECT_EQ(0xCAFEF00DU, m_map.GetInstruction(0x00400104));
}

TEST_F(IopSubSystemTest, SliceCountsItsInstructionsIntoTheCounters)
{
	// Counter 0: target enabled, interrupt, repeat, target 100; counter 2
	// the same but held by mode bit 0.
	m_map.SetWord(COUNTER0_MODE, 0x58);
	m_map.SetWord(COUNTER0_TARGET, 100);
	m_map.SetWord(COUNTER2_MODE, 0x59);
	m_map.SetWord(COUNTER2_TARGET, 100);
	// One block of 808 instructions: 807 of them, then a SYSCALL. Blocks
	// run whole, so the slice of 500 runs all 808.
	Assemble(CODE, 808,
	         [](CMIPSAssembler& a)
	         {
		         for(int i = 0; i < 807; i++)
		         {
			         a.NOP();
		         }
		         a.SYSCALL();
	         });
	m_iop->m_cpu.state.pc = CODE;
	EXPECT_EQ(808, m_iop->ExecuteCpu(false));
	EXPECT_EQ(1U, m_map.GetWord(COUNTER0_COUNT));
	EXPECT_EQ(0U, m_map.GetWord(COUNTER2_COUNT));
	EXPECT_EQ(1ULL << 4, m_iop->m_intc.GetStatus());
	// The kernel hears of the time passed before it handles the SYSCALL.
	EXPECT_EQ((std::vector<std::string>{"ticks 808", "exception"}), m_bios->log);
	EXPECT_EQ(CODE + 808 * 4, m_iop->m_cpu.state.pc);
}

TEST_F(IopSubSystemTest, IdleSlicesLetTimePassThreeTimesAsFast)
{
	WriteIdleStub();
	// While the kernel says it is idle, twice the slice's quota is added to what ran: 2 x 500 for
	// a normal slice, 2 x 1 for a single step.
	m_bios->idle = true;
	struct CASE
	{
		uint32_t pc;
		bool singleStep;
		int ticks;
	};
	// The stub's two instructions and 1,000; its SYSCALL alone stepped, 1 and 2.
	const CASE cases[] = {{IDLE_STUB, false, 2 + 1000}, {IDLE_STUB + 4, true, 1 + 2}};
	uint64_t total = 0;
	for(const auto& test : cases)
	{
		m_iop->m_cpu.state.pc = test.pc;
		EXPECT_EQ(test.ticks, m_iop->ExecuteCpu(test.singleStep)) << test.singleStep;
		total += test.ticks;
		EXPECT_EQ(total, m_bios->ticks);
	}
	EXPECT_EQ(2, m_bios->exceptions);
	// Not idle, the same slice counts its two instructions only.
	m_bios->idle = false;
	m_iop->m_cpu.state.pc = IDLE_STUB;
	EXPECT_EQ(2, m_iop->ExecuteCpu(false));
}

TEST_F(IopSubSystemTest, BlockRepeatingItselfCountsAsIdle)
{
	// b . / nop: 250 runs a slice, the first of them no repeat.
	Assemble(CODE, 2,
	         [](CMIPSAssembler& a)
	         {
		         // A branch offset of -1 counts from the delay slot, so the block jumps to itself.
		         a.BEQ(0, 0, 0xFFFF);
		         a.NOP();
	         });
	m_iop->m_cpu.state.pc = CODE;
	uint32_t slices = 0;
	int ticks = 0;
	// Bounds the loop: if idling is never noticed, the checks below fail instead of the test
	// hanging.
	while(slices < 100)
	{
		ticks = m_iop->ExecuteCpu(false);
		slices++;
		// 250 runs of two instructions make the normal 500; any other result ends the loop.
		if(ticks != 500)
		{
			break;
		}
	}
	EXPECT_EQ(1500, ticks);
	// 249 repeats a slice: 20 slices reach 4,980, the 21st passes 5,000.
	EXPECT_EQ(21U, slices);
	// The count isn't cleared when it passes the limit: 21 x 249 = 5,229.
	EXPECT_EQ(21U * 249, m_iop->m_executor.FindBlockAt(CODE)->repeatCount);
}

TEST_F(IopSubSystemTest, PendingInterruptGoesToTheKernelBeforeTheSlice)
{
	WriteIdleStub();
	m_iop->m_cpu.state.pc = IDLE_STUB;
	m_iop->m_intc.AssertLine(3);
	// Raised but masked: no interrupt.
	EXPECT_EQ(2, m_iop->ExecuteCpu(false));
	EXPECT_EQ((std::vector<std::string>{"ticks 2", "exception"}), m_bios->log);
	m_bios->log.clear();
	m_map.SetWord(INTC_MASK0, 0x8);
	m_iop->m_cpu.state.pc = IDLE_STUB;
	EXPECT_EQ(2, m_iop->ExecuteCpu(false));
	EXPECT_EQ((std::vector<std::string>{"interrupt", "ticks 2", "exception"}), m_bios->log);

	// A kernel that leaves an exception pending from the interrupt: the
	// slice doesn't run, the exception is handled at once.
	m_bios->log.clear();
	m_iop->m_intc.AssertLine(3);
	m_bios->onInterrupt = [this]()
	{
		// Clearing the status keeps the interrupt from still being pending in the slice after this
		// one.
		m_iop->m_intc.SetStatus(0);
		m_iop->m_cpu.state.hasException = 1;
	};
	m_bios->onException = [this]() { m_iop->m_cpu.state.hasException = 0; };
	m_iop->m_cpu.state.pc = IDLE_STUB;
	// 0 ticks, and the log has no ticks entry: a slice that didn't run passes no time.
	EXPECT_EQ(0, m_iop->ExecuteCpu(false));
	EXPECT_EQ((std::vector<std::string>{"interrupt", "exception"}), m_bios->log);
	EXPECT_EQ(uint32_t(IDLE_STUB), m_iop->m_cpu.state.pc);

	// An exception still pending from before: only the kernel runs.
	m_bios->log.clear();
	m_iop->m_cpu.state.hasException = 1;
	EXPECT_EQ(0, m_iop->ExecuteCpu(false));
	EXPECT_EQ((std::vector<std::string>{"exception"}), m_bios->log);
}

// Code, pc, an unmasked interrupt and a counter mode are all in place, so the missing kernel is
// the one thing that can stop the slice. Not even a block is created.
TEST_F(IopSubSystemTest, WithoutKernelTheIopDoesNotRun)
{
	WriteIdleStub();
	m_iop->SetBios(nullptr);
	m_iop->m_cpu.state.pc = IDLE_STUB;
	m_iop->m_intc.AssertLine(3);
	m_iop->m_intc.SetMask(0x8);
	m_map.SetWord(COUNTER0_MODE, 0x58);
	EXPECT_EQ(0, m_iop->ExecuteCpu(false));
	EXPECT_EQ(0, m_iop->ExecuteCpu(true));
	EXPECT_EQ(uint32_t(IDLE_STUB), m_iop->m_cpu.state.pc);
	EXPECT_EQ(0U, m_iop->m_cpu.state.hasException);
	EXPECT_EQ(0U, m_iop->m_executor.GetBlockCount());
	EXPECT_EQ(0U, m_map.GetWord(COUNTER0_COUNT));
	EXPECT_TRUE(m_bios->log.empty());
}

TEST_F(IopSubSystemTest, ChannelCompletionFlagsDicrAndRaisesItsLines)
{
	struct CASE
	{
		uint32_t madr;
		uint32_t bcr;
		uint32_t chcr;
		unsigned int core;
		uint32_t dicr;
		uint32_t status1;
	};
	const CASE cases[] = {
	    {CH4_MADR, CH4_BCR, CH4_CHCR, 0, 0x10000000, 1U << 4},
	    {CH8_MADR, CH8_BCR, CH8_CHCR, 1, 0, 1U << 8},
	};
	for(const auto& test : cases)
	{
		SCOPED_TRACE(test.core);
		// Clears what the previous row left in DICR and the status. It also releases the kernel,
		// which DMA does without.
		m_iop->Reset();
		for(uint32_t i = 0; i < 16; i++)
		{
			m_iop->m_ram[0x4000 + i] = static_cast<uint8_t>(0xA0 + i);
		}
		Iop::CSpuBase& core = test.core == 0 ? m_iop->m_spuCore0 : m_iop->m_spuCore1;
		core.SetTransferAddress(0x800);
		// One block of 4 words from 0x4000, through kseg0.
		m_map.SetWord(test.madr, 0x80004000);
		// The upper half is the block count, the lower the words per block: 1 x 4 words = 16
		// bytes.
		m_map.SetWord(test.bcr, 0x00010004);
		m_map.SetWord(test.chcr, 0x01000201);
		// Completion clears the start bit, 0x01000000, and counts the blocks down to 0 while the
		// block size stays.
		EXPECT_EQ(0x00000201U, m_map.GetWord(test.chcr));
		EXPECT_EQ(0x00000004U, m_map.GetWord(test.bcr));
		EXPECT_EQ(test.dicr, m_map.GetWord(DICR));
		EXPECT_EQ(0x8U, m_map.GetWord(INTC_STATUS0));
		EXPECT_EQ(test.status1, m_map.GetWord(INTC_STATUS1));
		for(uint32_t i = 0; i < 16; i++)
		{
			EXPECT_EQ(0xA0 + i, m_iop->m_spuRam[0x800 + i]) << i;
		}
		EXPECT_EQ(0x810U, core.GetTransferAddress());
	}
}

TEST_F(IopSubSystemTest, SoundRegistersThroughTheIopMap)
{
	// The data port: two stores after BUFFER_ADDR 0x1234 (x 8 = 0x91A0).
	m_map.SetHalf(SPU_BUFFER_ADDR, 0x1234);
	m_map.SetHalf(SPU_DATA, 0x1111);
	m_map.SetHalf(SPU_DATA, 0x2222);
	EXPECT_EQ(0x1111, m_iop->m_spuRam[0x91A0] | (m_iop->m_spuRam[0x91A1] << 8));
	EXPECT_EQ(0x2222, m_iop->m_spuRam[0x91A2] | (m_iop->m_spuRam[0x91A3] << 8));
	EXPECT_EQ(0x91A4U, m_iop->m_spuCore0.GetTransferAddress());
	EXPECT_EQ(0x1234U, m_map.GetHalf(SPU_BUFFER_ADDR));
	// A word read of this 16-bit register gives its value with the upper half 0.
	EXPECT_EQ(0x1234U, m_map.GetWord(SPU_BUFFER_ADDR));

	// The reverb work end: 5 reads 5; a reset gives 3 (0x80000).
	EXPECT_EQ(3U, m_map.GetHalf(SPU2_REVERB_END));
	m_map.SetHalf(SPU2_REVERB_END, 5);
	EXPECT_EQ(5U, m_map.GetHalf(SPU2_REVERB_END));
	EXPECT_EQ(0xC0000U, m_iop->m_spuCore0.GetReverbWorkEnd());

	// Voice 2's ADDRESS 0x100 by the older set, x 8 = 0x800: hi 0, lo 0x400.
	m_map.SetHalf(SPU_VOICE2_ADDRESS, 0x100);
	EXPECT_EQ(0U, m_map.GetHalf(SPU2_VOICE2_CURRENT_HI));
	EXPECT_EQ(0x400U, m_map.GetHalf(SPU2_VOICE2_CURRENT_LO));

	m_iop->Reset();
	EXPECT_EQ(3U, m_map.GetHalf(SPU2_REVERB_END));
	EXPECT_EQ(0U, m_map.GetHalf(SPU_BUFFER_ADDR));
}

TEST_F(IopSubSystemTest, SoundDmaAtTheEndOfSoundRamDropsWhatCrosses)
{
	// Two blocks of 16 words (64 bytes) from IOP RAM 0x2000 to core 0's
	// transfer address 0x1FFFE0 (hi 0xF, lo 0xFFF0).
	for(uint32_t i = 0; i < 128; i++)
	{
		m_iop->m_ram[0x2000 + i] = static_cast<uint8_t>(i + 1);
	}
	m_map.SetHalf(SPU2_TRANSFER_HI, 0xF);
	m_map.SetHalf(SPU2_TRANSFER_LO, 0xFFF0);
	ASSERT_EQ(0x1FFFE0U, m_iop->m_spuCore0.GetTransferAddress());
	m_map.SetWord(CH4_MADR, 0x2000);
	m_map.SetWord(CH4_BCR, 0x00020010);
	// The transfer is finished when this store returns, so sound RAM can be read right after it.
	m_map.SetWord(CH4_CHCR, CHCR_START);

	std::vector<uint8_t> expected(CSubSystem::SPU_RAM_SIZE, 0);
	for(uint32_t i = 0; i < 32; i++)
	{
		expected[0x1FFFE0 + i] = static_cast<uint8_t>(i + 1);
	}
	// The first block's last 32 bytes are dropped, but the address moves on by all 64, wrapping
	// from 0x200020 to 0x20.
	for(uint32_t i = 0; i < 64; i++)
	{
		expected[0x20 + i] = static_cast<uint8_t>(65 + i);
	}
	for(uint32_t i = 0; i < CSubSystem::SPU_RAM_SIZE; i++)
	{
		ASSERT_EQ(expected[i], m_iop->m_spuRam[i]) << std::hex << i;
	}
	EXPECT_EQ(0U, m_map.GetWord(CH4_CHCR));
}

// With ADMA on, core 1 refuses the data. The channel then keeps its start bit and all 3 blocks,
// and raises no line, so the transfer remains pending.
TEST_F(IopSubSystemTest, BlockedCoreLeavesItsChannelStartedWithItsCount)
{
	m_map.SetHalf(SPU2_CORE1_ADMA, 1);
	m_map.SetWord(CH8_MADR, 0x2000);
	m_map.SetWord(CH8_BCR, 0x00030004);
	m_map.SetWord(CH8_CHCR, 0x01000201);
	EXPECT_EQ(0x01000201U, m_map.GetWord(CH8_CHCR));
	EXPECT_EQ(0x00030004U, m_map.GetWord(CH8_BCR));
	EXPECT_EQ(0U, m_iop->m_intc.GetStatus());
	EXPECT_EQ(0U, m_iop->m_spuCore1.GetTransferAddress());
}

TEST_F(IopSubSystemTest, ResetClearsEverythingAndReleasesTheKernel)
{
	memset(m_iop->m_ram, 0x11, CSubSystem::IOP_RAM_SIZE);
	memset(m_iop->m_scratchPad, 0x22, CSubSystem::IOP_SCRATCH_SIZE);
	memset(m_iop->m_spuRam, 0x33, CSubSystem::SPU_RAM_SIZE);
	memset(&m_iop->m_cpu.state, 0x44, sizeof(MIPSCPUSTATE));
	m_iop->m_cpu.functions.InsertTag(0x1000, "function");
	m_iop->m_cpu.comments.InsertTag(0x1000, "comment");
	m_iop->m_executor.CreateBlock(0x1000, 0x100C);
	m_iop->m_intc.SetStatus(~0ULL);
	m_iop->m_intc.SetMask(~0ULL);
	m_iop->m_dmac.SetDicr(0xFFFFFFFF);
	m_map.SetWord(COUNTER0_MODE, 0x58);
	m_map.SetWord(COUNTER0_COUNT, 12);
	m_map.SetWord(CH4_MADR, 0x1234);
	m_map.SetHalf(SPU2_CORE1_ADMA, 1);

	m_iop->Reset();
	EXPECT_EQ(nullptr, m_iop->GetBios());
	// The kernel's members are gone with the kernel; the subsystem's own three remain.
	EXPECT_EQ(std::vector<std::string>({"iop_cpu", "iop_ram", "iop_scratch"}), m_iop->GetStateMemberNames());
	for(uint32_t i = 0; i < CSubSystem::IOP_RAM_SIZE; i++)
	{
		ASSERT_EQ(0, m_iop->m_ram[i]) << std::hex << i;
	}
	for(uint32_t i = 0; i < CSubSystem::SPU_RAM_SIZE; i++)
	{
		ASSERT_EQ(0, m_iop->m_spuRam[i]) << std::hex << i;
	}
	for(uint32_t i = 0; i < CSubSystem::IOP_SCRATCH_SIZE; i++)
	{
		ASSERT_EQ(0, m_iop->m_scratchPad[i]) << std::hex << i;
	}
	MIPSCPUSTATE expected;
	// Clears the whole struct, padding included, since memcmp compares that too.
	memset(&expected, 0, sizeof(expected));
	expected.delayedJumpAddr = 1;
	expected.reserved2[0] = 1;
	expected.reserved2[2] = 1;
	// VF0's w is the constant 1.0, which is 0x3F800000 as a float.
	expected.vf[0].w[3] = 0x3F800000;
	EXPECT_EQ(0, memcmp(&expected, &m_iop->m_cpu.state, sizeof(expected)));
	EXPECT_EQ(nullptr, m_iop->m_cpu.functions.Find(0x1000));
	EXPECT_EQ(nullptr, m_iop->m_cpu.comments.Find(0x1000));
	EXPECT_EQ(0U, m_iop->m_executor.GetBlockCount());
	EXPECT_EQ(0U, m_iop->m_intc.GetStatus());
	EXPECT_EQ(0U, m_iop->m_intc.GetMask());
	EXPECT_EQ(0U, m_map.GetWord(DICR));
	EXPECT_EQ(0U, m_map.GetWord(COUNTER0_MODE));
	EXPECT_EQ(0U, m_map.GetWord(COUNTER0_COUNT));
	EXPECT_EQ(0U, m_map.GetWord(CH4_MADR));
	EXPECT_EQ(0U, m_map.GetHalf(SPU2_CORE1_ADMA));
	EXPECT_EQ(Iop::CRootCounters::DEFAULT_DIVIDER, m_iop->m_counters.GetCounter(0).divider);
}

TEST_F(IopSubSystemTest, StateRoundTripsTheThreeMembersThenTheKernels)
{
	m_bios->memberName = "fake/kernel";
	m_bios->stateWord = 0x600DF00D;
	// Fills each word with its own offset, so data restored to the wrong place shows.
	for(uint32_t i = 0; i < CSubSystem::IOP_RAM_SIZE; i += 4)
	{
		memcpy(m_iop->m_ram + i, &i, 4);
	}
	for(uint32_t i = 0; i < CSubSystem::IOP_SCRATCH_SIZE; i++)
	{
		m_iop->m_scratchPad[i] = static_cast<uint8_t>(i * 7);
	}
	m_iop->m_cpu.state.pc = 0x1234;
	m_iop->m_cpu.state.gpr[29].w[0] = 0x1FF000;
	m_iop->m_cpu.state.cop0[COP0_EPC] = 0x5678;
	std::vector<uint8_t> ram(m_iop->m_ram, m_iop->m_ram + CSubSystem::IOP_RAM_SIZE);
	std::vector<uint8_t> scratch(m_iop->m_scratchPad, m_iop->m_scratchPad + CSubSystem::IOP_SCRATCH_SIZE);
	MIPSCPUSTATE cpu = m_iop->m_cpu.state;

	Framework::CMemStream stream;
	{
		Framework::CZipArchiveWriter writer;
		m_iop->SaveState(writer);
		writer.Write(stream);
	}
	EXPECT_EQ(std::vector<std::string>({"iop_cpu", "iop_ram", "iop_scratch", "fake/kernel"}),
	          m_iop->GetStateMemberNames());

	// Sound RAM and the devices are not saved: they keep their values.
	m_iop->m_spuRam[0x10] = 0x99;
	m_map.SetWord(INTC_MASK0, 0x8);
	m_map.SetWord(COUNTER0_MODE, 0x58);
	memset(m_iop->m_ram, 0, CSubSystem::IOP_RAM_SIZE);
	memset(m_iop->m_scratchPad, 0, CSubSystem::IOP_SCRATCH_SIZE);
	m_iop->m_cpu.ResetState();
	// A block made from the old RAM is stale after the load, so LoadState has to drop it.
	m_iop->m_executor.CreateBlock(0x1000, 0x100C);
	m_bios->stateWord = 0;

	Framework::CPtrStream input(stream.GetBuffer(), stream.GetSize());
	Framework::CZipArchiveReader reader(input);
	m_iop->LoadState(reader);
	EXPECT_EQ(0, memcmp(&cpu, &m_iop->m_cpu.state, sizeof(cpu)));
	// Compared inside EXPECT_TRUE so that a failure doesn't print 2 MiB of bytes.
	EXPECT_TRUE(ram == std::vector<uint8_t>(m_iop->m_ram, m_iop->m_ram + CSubSystem::IOP_RAM_SIZE));
	EXPECT_TRUE(scratch ==
	            std::vector<uint8_t>(m_iop->m_scratchPad, m_iop->m_scratchPad + CSubSystem::IOP_SCRATCH_SIZE));
	EXPECT_EQ(0x600DF00DU, m_bios->stateWord);
	EXPECT_EQ(0U, m_iop->m_executor.GetBlockCount());
	EXPECT_EQ(0x99, m_iop->m_spuRam[0x10]);
	EXPECT_EQ(0x8U, m_map.GetWord(INTC_MASK0));
	EXPECT_EQ(0x58U, m_map.GetWord(COUNTER0_MODE));

	// The members, byte for byte and in their order.
	auto member = [&](const char* name)
	{
		auto memberStream = reader.OpenMember(name);
		std::vector<uint8_t> data;
		uint8_t buffer[0x1000];
		uint64_t count = 0;
		// Read returns 0 at the member's end, and may return less than a full buffer before that.
		while((count = memberStream->Read(buffer, sizeof(buffer))) != 0)
		{
			data.insert(data.end(), buffer, buffer + count);
		}
		return data;
	};
	// The whole CPU state is saved as one piece, so a change to the struct's size changes the
	// member too.
	EXPECT_EQ(1664U, member("iop_cpu").size());
	EXPECT_TRUE(ram == member("iop_ram"));
	EXPECT_TRUE(scratch == member("iop_scratch"));
}

TEST_F(IopSubSystemTest, LoadWithoutAMemberFails)
{
	Framework::CMemStream stream;
	{
		Framework::CZipArchiveWriter writer;
		// Two of the subsystem's three members are there; iop_scratch is missing, and the load has
		// to throw rather than go on with part of a state.
		writer.AddFile(new CMemoryStateFile("iop_cpu", &m_iop->m_cpu.state, sizeof(MIPSCPUSTATE)));
		writer.AddFile(new CMemoryStateFile("iop_ram", m_iop->m_ram, CSubSystem::IOP_RAM_SIZE));
		writer.Write(stream);
	}
	Framework::CPtrStream input(stream.GetBuffer(), stream.GetSize());
	Framework::CZipArchiveReader reader(input);
	EXPECT_THROW(m_iop->LoadState(reader), std::exception);
}
