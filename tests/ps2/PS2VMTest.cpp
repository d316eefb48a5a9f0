#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "framework/Config.h"
#include "framework/PathUtils.h"
#include "mips/MemoryMap.h"
#include "ps2/AppConfig.h"
#include "ps2/PS2VM.h"
#include "iop/PadListener.h"
#include "ps2/Ps2Const.h"
#include "ps2/os/PS2OS.h"
#include "tests/TestSupport.h"
#include "tests/gs/GSHandlerStub.h"
#include "tests/iop/FakeIopBios.h"
#include "tests/ps2/MachineTestSupport.h"
#include "g_iopKernelPrograms.h"
#include "g_machinePrograms.h"
#include "g_vblankCounter.h"

using namespace MachineTestSupport;

namespace
{
	const char* const DEFAULT_TAGS = "game.elf";

	// Signals as they arrive, with the thread that raised them.
	class CEventLog
	{
	public:
		void Connect(CPS2VM& machine)
		{
			m_connections.push_back(machine.OnMachineStateChange.connect([this]() { Add("machine"); }));
			m_connections.push_back(machine.OnRunningStateChange.connect([this]() { Add("running"); }));
		}
		~CEventLog()
		{
			for(auto& connection : m_connections)
			{
				connection.disconnect();
			}
		}

		void Add(const char* name)
		{
			std::lock_guard<std::mutex> lock(m_mutex);
			m_events.emplace_back(name, std::this_thread::get_id());
			m_changed.notify_all();
		}

		// The events raised on this thread, or on any other one.
		std::vector<std::string> OnThisThread()
		{
			return Filter(true);
		}
		std::vector<std::string> OnOtherThreads()
		{
			return Filter(false);
		}

		// Waits (a generous minute, never reached when things work) for
		// the count of events raised on other threads.
		bool WaitForOtherThreadEvents(size_t count)
		{
			std::unique_lock<std::mutex> lock(m_mutex);
			return m_changed.wait_for(lock, std::chrono::seconds(60), [&]() { return CountOther() >= count; });
		}

		void Clear()
		{
			std::lock_guard<std::mutex> lock(m_mutex);
			m_events.clear();
		}

	private:
		size_t CountOther() const
		{
			return std::count_if(m_events.begin(), m_events.end(),
			                     [&](const auto& event) { return event.second != m_thread; });
		}

		std::vector<std::string> Filter(bool thisThread)
		{
			std::lock_guard<std::mutex> lock(m_mutex);
			std::vector<std::string> result;
			for(const auto& event : m_events)
			{
				if((event.second == m_thread) == thisThread)
				{
					result.push_back(event.first);
				}
			}
			return result;
		}

		std::mutex m_mutex;
		std::condition_variable m_changed;
		std::vector<std::pair<std::string, std::thread::id>> m_events;
		std::thread::id m_thread = std::this_thread::get_id();
		std::vector<boost::signals2::connection> m_connections;
	};

	class PS2VMTest : public ::testing::Test
	{
	protected:
		PS2VMTest()
		    : m_currentDirectory(m_folder.Path())
		{
		}

		// Built here rather than in the constructor so that a test may
		// choose a threaded machine instead.
		void SetUp() override
		{
			m_machine = MakeMachine();
		}

		void LoadPrograms(CPS2VM& machine, uint32_t pc)
		{
			memcpy(machine.GetRam() + g_machinePrograms_ADDRESS, g_machinePrograms, sizeof(g_machinePrograms));
			machine.GetEeContext().state.pc = pc;
		}

		void BootCounter(CPS2VM& machine)
		{
			auto path = m_folder.Path() / "counter.elf";
			WriteBytes(path, g_vblankCounter, g_vblankCounter_SIZE);
			testing::internal::CaptureStdout();
			machine.GetOs().BootFromFile(Framework::PathToUtf8(path).c_str());
			testing::internal::GetCapturedStdout();
		}

		std::string RunPassOutput(CPS2VM& machine)
		{
			testing::internal::CaptureStdout();
			machine.RunPass();
			return testing::internal::GetCapturedStdout();
		}

		uint32_t Gpr(unsigned int reg)
		{
			return m_machine->GetEeContext().state.gpr[reg].w[0];
		}

		TestSupport::CTempDirectory m_folder;
		CCurrentDirectory m_currentDirectory;
		std::unique_ptr<CPS2VM> m_machine;
	};

	enum
	{
		REG_T0 = 8,
		REG_T1 = 9,
		REG_T2 = 10,
	};
}

TEST_F(PS2VMTest, InitializePrintsTheConsoleLinesAndStaysPaused)
{
	auto machine = std::make_unique<CPS2VM>();
	testing::internal::CaptureStdout();
	machine->Initialize();
	std::string output = testing::internal::GetCapturedStdout();
	EXPECT_EQ("PS2VM: Virtual Machine Memory Usage: RAM: 32 MBs, BIOS: 4 MBs, SPR: 16 KBs.\r\n"
	          "PS2VM: Created PS2 Virtual Machine.\r\n",
	          output);
	EXPECT_EQ(CVirtualMachine::PAUSED, machine->GetStatus());
	EXPECT_EQ(nullptr, machine->GetGSHandler());
	EXPECT_EQ(nullptr, machine->GetPadHandler());
	machine->Destroy();
	EXPECT_EQ(nullptr, machine->GetRam());
}

TEST_F(PS2VMTest, PreferencesAndFoldersAreRegistered)
{
	CAppConfig& config = CAppConfig::GetInstance();
	const std::pair<const char*, std::filesystem::path> folders[] = {
	    {"ps2.host.directory", std::filesystem::path("vfs") / "host"},
	    {"ps2.mc0.directory", std::filesystem::path("vfs") / "mc0"},
	    {"ps2.mc1.directory", std::filesystem::path("vfs") / "mc1"},
	};
	for(const auto& folder : folders)
	{
		auto preference = config.FindStringPreference(folder.first);
		ASSERT_NE(nullptr, preference) << folder.first;
		EXPECT_EQ(Framework::PathToUtf8(CAppConfig::GetBasePath() / folder.second), preference->GetValue());
		EXPECT_TRUE(std::filesystem::is_directory(CAppConfig::GetBasePath() / folder.second));
	}
	ASSERT_NE(nullptr, config.FindIntegerPreference("ps2.frameskip"));
	ASSERT_NE(nullptr, config.FindStringPreference("ps2.cdrom0.path"));
}

TEST_F(PS2VMTest, EeAddressSpace)
{
	CMemoryMap& map = *m_machine->GetEeContext().memoryMap;
	map.SetWord(0x01FFFFFC, 0x11223344);
	EXPECT_EQ(0x11223344U, ReadWord(m_machine->GetRam(), 0x01FFFFFC));
	map.SetWord(0x02003FFC, 0x55667788);
	EXPECT_EQ(0x55667788U, ReadWord(m_machine->GetScratchPad(), 0x3FFC));
	EXPECT_EQ(0x55667788U, map.GetWord(0x02003FFC));
	EXPECT_EQ(0xCCCCCCCCU, map.GetWord(0x02004000));
	EXPECT_EQ(0xCCCCCCCCU, map.GetWord(0x03000000));

	WriteWord(m_machine->GetBios(), 0x3FFFFC, 0xA5A5A5A5);
	EXPECT_EQ(0xA5A5A5A5U, map.GetWord(0x1FFFFFFC));
	EXPECT_EQ(0x24030666U, map.GetWord(0x1FC03100));
	EXPECT_EQ(0x24030666U, map.GetInstruction(0x1FC03100));
	EXPECT_EQ(0xCCCCCCCCU, map.GetInstruction(0x10000000));
	EXPECT_EQ(0xCCCCCCCCU, map.GetInstruction(0x02000000));

	// The BIOS memory is not writable by the guest.
	testing::internal::CaptureStdout();
	map.SetWord(0x1FC00000, 0x1234);
	EXPECT_EQ("MemoryMap: Wrote to unmapped memory (0x1FC00000, 0x00001234).\r\n",
	          testing::internal::GetCapturedStdout());
	EXPECT_EQ(0U, ReadWord(m_machine->GetBios(), 0));
}

TEST_F(PS2VMTest, EeInputOutputDispatch)
{
	CMemoryMap& map = *m_machine->GetEeContext().memoryMap;
	CINTC& intc = m_machine->GetIntc();
	m_machine->GetEeContext().state.pc = 0x00100040;
	for(unsigned int line : {1U, 2U, 3U})
	{
		intc.AssertLine(line);
	}
	testing::internal::CaptureStdout();
	map.SetWord(0x1000F000, 0x4);
	EXPECT_EQ(0xAU, intc.GetStat());
	EXPECT_EQ(0xAU, map.GetWord(0x1000F000));
	map.SetWord(0x1000F010, 0x4);
	EXPECT_EQ(0x4U, map.GetWord(0x1000F010));
	map.SetWord(0x1000F010, 0x4);
	EXPECT_EQ(0x0U, intc.GetMask());
	// The rest of the controller's range, and the timers.
	map.SetWord(0x1000F01C, 0xFFFFFFFF);
	EXPECT_EQ(0U, map.GetWord(0x1000F004));
	EXPECT_EQ(0U, map.GetWord(0x1000F01C));
	EXPECT_EQ(0xAU, intc.GetStat());
	map.SetWord(0x10000000, 0xFFFFFFFF);
	map.SetWord(0x1000183C, 0xFFFFFFFF);
	EXPECT_EQ(0U, map.GetWord(0x10000000));
	EXPECT_EQ(0U, map.GetWord(0x1000183C));
	// The GS's privileged registers without a GS handler.
	map.SetWord(0x12001000, 0xFFFFFFFF);
	EXPECT_EQ(0U, map.GetWord(0x12001000));
	EXPECT_EQ(0U, map.GetWord(0x1200108C));
	EXPECT_EQ("", testing::internal::GetCapturedStdout());

	const std::pair<uint32_t, const char*> reads[] = {
	    {0x10007000, "PS2VM: Read an unhandled IO port (0x10007000).\r\n"},
	    {0x10001840, "PS2VM: Read an unhandled IO port (0x10001840).\r\n"},
	    {0x1000F020, "PS2VM: Read an unhandled IO port (0x1000F020).\r\n"},
	    {0x12001090, "PS2VM: Read an unhandled IO port (0x12001090).\r\n"},
	    {0x10FFFFFC, "PS2VM: Read an unhandled IO port (0x10FFFFFC).\r\n"},
	};
	for(const auto& read : reads)
	{
		testing::internal::CaptureStdout();
		EXPECT_EQ(0U, map.GetWord(read.first));
		EXPECT_EQ(read.second, testing::internal::GetCapturedStdout());
	}
	testing::internal::CaptureStdout();
	map.SetWord(0x10003000, 0x55);
	EXPECT_EQ("PS2VM: Wrote to an unhandled IO port (0x10003000, 0x00000055, PC: 0x00100040).\r\n",
	          testing::internal::GetCapturedStdout());

	EXPECT_EQ("Not implemented.", TestSupport::RuntimeErrorOf([&]() { map.SetWord(0x1000F180, 0x41); }));
}

TEST_F(PS2VMTest, VectorUnitAddressSpaces)
{
	CMemoryMap& vu0 = *m_machine->GetVu0Context().memoryMap;
	WriteWord(m_machine->GetVuMem0(), 0x0004, 0xCAFEBABE);
	for(uint32_t window : {0x0000U, 0x1000U, 0x2000U, 0x3000U})
	{
		EXPECT_EQ(0xCAFEBABEU, vu0.GetWord(window + 4)) << window;
	}
	vu0.SetWord(0x3FF0, 0x01020304);
	EXPECT_EQ(0x01020304U, ReadWord(m_machine->GetVuMem0(), 0x0FF0));
	testing::internal::CaptureStdout();
	vu0.SetWord(0x4000, 0xFFFFFFFF);
	vu0.SetWord(0x8FFC, 0xFFFFFFFF);
	EXPECT_EQ("", testing::internal::GetCapturedStdout());
	EXPECT_EQ(0U, vu0.GetWord(0x4000));
	EXPECT_EQ(0U, vu0.GetWord(0x8420));
	EXPECT_EQ(0xCCCCCCCCU, vu0.GetWord(0x9000));
	WriteWord(m_machine->GetMicroMem0(), 0x0FFC, 0x8000033C);
	EXPECT_EQ(0x8000033CU, vu0.GetInstruction(0x0FFC));
	EXPECT_EQ(0xCCCCCCCCU, vu0.GetInstruction(0x1000));

	CMemoryMap& vu1 = *m_machine->GetVu1Context().memoryMap;
	vu1.SetWord(0x3FFC, 0x0A0B0C0D);
	EXPECT_EQ(0x0A0B0C0DU, ReadWord(m_machine->GetVuMem1(), 0x3FFC));
	EXPECT_EQ(0xCCCCCCCCU, vu1.GetWord(0x4000));
	EXPECT_EQ(0U, vu1.GetWord(0x8400));
	EXPECT_EQ(0U, vu1.GetWord(0x8420));
	EXPECT_EQ(0xCCCCCCCCU, vu1.GetWord(0x8404));
	testing::internal::CaptureStdout();
	vu1.SetWord(0x8410, 0x10);
	vu1.SetWord(0x8000, 0x10);
	EXPECT_EQ("", testing::internal::GetCapturedStdout());
	WriteWord(m_machine->GetMicroMem1(), 0x3FFC, 0x12345678);
	EXPECT_EQ(0x12345678U, vu1.GetInstruction(0x3FFC));

	EXPECT_EQ(0x1FFFFFFCU, m_machine->GetVu1Context().addressTranslator(nullptr, 0, 0xFFFFFFFC));
	EXPECT_EQ(0x1FC00000U, m_machine->GetEeContext().addressTranslator(nullptr, 0, 0xBFC00000));
	EXPECT_EQ(0x02000010U, m_machine->GetEeContext().addressTranslator(nullptr, 0, 0x70000010));
}

TEST_F(PS2VMTest, ResetPutsTheMachineBack)
{
	CPS2VM& machine = *m_machine;
	LoadPrograms(machine, g_machinePrograms_steps);
	machine.Resume();
	RunPasses(machine, 3);
	memset(machine.GetRam(), 0x5A, 0x1000);
	memset(machine.GetScratchPad(), 0x5A, PS2::EE_SPR_SIZE);
	for(uint8_t* memory : {machine.GetVuMem0(), machine.GetMicroMem0()})
	{
		memset(memory, 0x5A, PS2::VUMEM0_SIZE);
	}
	for(uint8_t* memory : {machine.GetVuMem1(), machine.GetMicroMem1()})
	{
		memset(memory, 0x5A, PS2::VUMEM1_SIZE);
	}
	for(CMIPSCpu* context : {&machine.GetEeContext(), &machine.GetVu0Context(), &machine.GetVu1Context()})
	{
		memset(&context->state, 0x5A, sizeof(MIPSCPUSTATE));
		context->functions.InsertTag(0x100, "function");
		context->comments.InsertTag(0x100, "comment");
	}
	machine.GetIntc().AssertLine(2);
	machine.GetIntc().WriteMask(0x4);
	machine.GetBios()[0x200000] = 0x5A;

	machine.Reset();
	EXPECT_EQ(CVirtualMachine::PAUSED, machine.GetStatus());
	EXPECT_EQ(0U, machine.GetEeExecutor().GetBlockCount());

	// EE RAM is zero but for the head of the thread schedule.
	std::vector<uint8_t> expectedRam(0x40000, 0);
	const uint32_t head[4] = {0, 0xFFFFFFFF, 0xFFFFFFFF, 1};
	memcpy(expectedRam.data() + 0x30000, head, sizeof(head));
	EXPECT_EQ(0, memcmp(expectedRam.data(), machine.GetRam(), expectedRam.size()));
	const uint8_t* ram = machine.GetRam();
	EXPECT_TRUE(std::all_of(ram + 0x40000, ram + PS2::EE_RAM_SIZE, [](uint8_t byte) { return byte == 0; }));
	for(auto memory : {std::make_pair(machine.GetScratchPad(), PS2::EE_SPR_SIZE),
	                   std::make_pair(machine.GetVuMem0(), PS2::VUMEM0_SIZE),
	                   std::make_pair(machine.GetMicroMem0(), PS2::MICROMEM0_SIZE),
	                   std::make_pair(machine.GetVuMem1(), PS2::VUMEM1_SIZE),
	                   std::make_pair(machine.GetMicroMem1(), PS2::MICROMEM1_SIZE)})
	{
		EXPECT_TRUE(std::all_of(memory.first, memory.first + memory.second, [](uint8_t byte) { return byte == 0; }));
	}
	// The BIOS memory keeps its contents.
	EXPECT_EQ(0x5A, machine.GetBios()[0x200000]);

	MIPSCPUSTATE expected;
	memset(&expected, 0, sizeof(expected));
	expected.delayedJumpAddr = 1;
	expected.reserved2[0] = 1;
	expected.reserved2[2] = 1;
	expected.vf[0].w[3] = 0x3F800000;
	EXPECT_EQ(0, memcmp(&expected, &machine.GetVu0Context().state, sizeof(expected)));
	EXPECT_EQ(0, memcmp(&expected, &machine.GetVu1Context().state, sizeof(expected)));
	expected.gpr[26].w[0] = 0x80030000;
	expected.gpr[26].w[1] = 0xFFFFFFFF;
	EXPECT_EQ(0, memcmp(&expected, &machine.GetEeContext().state, sizeof(expected)));
	for(CMIPSCpu* context : {&machine.GetEeContext(), &machine.GetVu0Context(), &machine.GetVu1Context()})
	{
		EXPECT_EQ(0U, context->functions.GetTagCount());
		EXPECT_EQ(0U, context->comments.GetTagCount());
	}
	EXPECT_EQ(0U, machine.GetIntc().GetStat());
	EXPECT_EQ(0U, machine.GetIntc().GetMask());
	EXPECT_EQ(4423680, machine.GetVBlankTicks());
	EXPECT_FALSE(machine.IsInVBlank());
}

TEST_F(PS2VMTest, FrameSkipPreferenceIsClampedWhenRead)
{
	auto preference = CAppConfig::GetInstance().FindIntegerPreference("ps2.frameskip");
	ASSERT_NE(nullptr, preference);
	const std::pair<int32_t, uint32_t> cases[] = {{-1, 0},  {0, 0},       {3, 3},    {10, 10},
	                                              {11, 10}, {-100000, 0}, {1000, 10}};
	for(const auto& entry : cases)
	{
		preference->SetValue(entry.first);
		m_machine->Reset();
		EXPECT_EQ(entry.second, m_machine->GetFrameSkip()) << entry.first;
	}
	preference->SetValue(0);
	m_machine->SetFrameSkip(99);
	EXPECT_EQ(10U, m_machine->GetFrameSkip());
	m_machine->SetFrameSkip(4);
	EXPECT_EQ(4U, m_machine->GetFrameSkip());
}

TEST_F(PS2VMTest, FrameSkipDrawsOneFrameInSkipPlusOne)
{
	const std::pair<uint32_t, const char*> cases[] = {
	    {0, "DDDDDDDDD"},
	    {2, "..D..D..D"},
	    {1, ".D.D.D.D."},
	};
	for(const auto& entry : cases)
	{
		auto machine = MakeMachine();
		machine->SetFrameSkip(entry.first);
		EXPECT_TRUE(machine->IsDrawingEnabled());
		std::string drawn;
		for(int frame = 1; frame <= 9; frame++)
		{
			machine->OnNewFrame();
			drawn += machine->IsDrawingEnabled() ? 'D' : '.';
		}
		EXPECT_EQ(entry.second, drawn) << "frame skip " << entry.first;
		EXPECT_EQ(9U, machine->GetFrameCounter());
	}
}

// The test program polls INTC_STAT and counts the edges it acknowledges. A
// pass runs at least 5,000 instructions and overruns by less than its
// longest block (4 instructions), so after P passes between 5,000 P and
// 5,003 P cycles were counted. The vertical blank starts once 4,423,680
// cycles are counted and every 4,915,200 after that; it ends 491,520 cycles
// after it starts. Each edge is raised at the start of the first pass that
// follows it and acknowledged in that pass.
TEST_F(PS2VMTest, VerticalBlankCountingProgram)
{
	CPS2VM& machine = *m_machine;
	BootCounter(machine);
	machine.Resume();
	struct CHECKPOINT
	{
		unsigned int passes;
		uint32_t starts;
		uint32_t ends;
	};
	const CHECKPOINT checkpoints[] = {
	    {1, 0, 0},    // 5,000 cycles
	    {800, 0, 0},  // up to 4,000,000 (first start at 4,423,680)
	    {900, 1, 0},  // 4,495,000 at the last pass's start (first end at 4,915,200)
	    {1000, 1, 1}, // 4,995,000
	    {1900, 2, 1}, // 9,495,000 (second start at 9,338,880, second end at 9,830,400)
	    {2000, 2, 2}, // 9,995,000
	    {3000, 3, 3}, // 14,995,000 (third start at 14,254,080, third end at 14,745,600)
	};
	unsigned int done = 0;
	for(const auto& checkpoint : checkpoints)
	{
		RunPasses(machine, checkpoint.passes - done);
		done = checkpoint.passes;
		EXPECT_EQ(checkpoint.starts, ReadWord(machine.GetRam(), 0x00180000)) << checkpoint.passes;
		EXPECT_EQ(checkpoint.ends, ReadWord(machine.GetRam(), 0x00180004)) << checkpoint.passes;
		EXPECT_EQ(checkpoint.starts != checkpoint.ends, machine.IsInVBlank()) << checkpoint.passes;
		// Every edge was acknowledged.
		EXPECT_EQ(0U, machine.GetIntc().GetStat()) << checkpoint.passes;
		EXPECT_EQ(CVirtualMachine::RUNNING, machine.GetStatus());
	}
	// Count rose by 100 per instruction: the last pass ran at most 5,003.
	uint32_t count = machine.GetEeContext().state.cop0[COP0_COUNT];
	EXPECT_GE(count, 3000U * 5000 * 100);
	EXPECT_LE(count, 3000U * 5003 * 100);
}

TEST_F(PS2VMTest, KernelIdleLoopEndsTheWaitAtOnce)
{
	CPS2VM& machine = *m_machine;
	machine.GetEeContext().state.pc = 0x1FC03100;
	machine.Resume();
	// Pass 1 runs the idle loop's system call; the wait ends at once.
	RunPassOutput(machine);
	EXPECT_EQ(0x1FC03108U, machine.GetEeContext().state.pc);
	EXPECT_EQ(0, machine.GetVBlankTicks());
	EXPECT_FALSE(machine.IsInVBlank());
	EXPECT_EQ(0U, machine.GetIntc().GetStat());
	// Every following pass is an edge: start, end, start...
	const std::pair<bool, uint32_t> edges[] = {{true, 0x4}, {false, 0xC}, {true, 0xC}, {false, 0xC}};
	for(const auto& edge : edges)
	{
		RunPassOutput(machine);
		EXPECT_EQ(edge.first, machine.IsInVBlank());
		EXPECT_EQ(edge.second, machine.GetIntc().GetStat());
		EXPECT_EQ(0, machine.GetVBlankTicks());
	}
	EXPECT_EQ(CVirtualMachine::RUNNING, machine.GetStatus());
}

// The EE runs its own instruction set: a quadword load and a word rotation,
// then a branch to itself.
TEST_F(PS2VMTest, EeRunsTheQuadwordInstructions)
{
	CPS2VM& machine = *m_machine;
	const uint32_t program[] = {
	    0x3C080010, // lui t0, 0x0010
	    0x79090100, // lq t1, 0x100(t0)
	    0x700957C9, // prot3w t2, t1
	    0x1000FFFF, // b . (to itself)
	    0x00000000, // nop
	};
	const uint32_t data[] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
	memcpy(machine.GetRam() + 0x00100000, program, sizeof(program));
	memcpy(machine.GetRam() + 0x00100100, data, sizeof(data));
	machine.GetEeContext().state.pc = 0x00100000;
	machine.Resume();
	machine.RunPass();
	const MIPSQWORD& t1 = machine.GetEeContext().state.gpr[REG_T1];
	const MIPSQWORD& t2 = machine.GetEeContext().state.gpr[REG_T2];
	EXPECT_EQ(0, memcmp(data, t1.w, sizeof(data)));
	const uint32_t rotated[] = {0x22222222, 0x33333333, 0x11111111, 0x44444444};
	EXPECT_EQ(0, memcmp(rotated, t2.w, sizeof(rotated)));
	EXPECT_NE(nullptr, dynamic_cast<CMA_EE*>(machine.GetEeContext().instructionSet));
}

// A two-instruction block that branches to itself: 2,500 runs per pass, the
// first of each pass not counted as a repeat. From the third pass on it has
// repeated more than 5,000 times and each pass costs 50,000 cycles more.
TEST_F(PS2VMTest, SelfLoopCostsExtraCycles)
{
	CPS2VM& machine = *m_machine;
	LoadPrograms(machine, g_machinePrograms_selfLoop);
	machine.Resume();
	const int32_t ticks[] = {4418680, 4413680, 4358680, 4303680};
	for(int32_t expected : ticks)
	{
		machine.RunPass();
		EXPECT_EQ(expected, machine.GetVBlankTicks());
	}
	EXPECT_EQ(4U * 5000 * 100, machine.GetEeContext().state.cop0[COP0_COUNT]);
	CBasicBlock* block = machine.GetEeExecutor().FindBlockAt(g_machinePrograms_selfLoop);
	ASSERT_NE(nullptr, block);
	EXPECT_EQ(4U * 2499, block->repeatCount);
}

TEST_F(PS2VMTest, EnabledLineWithInterruptsOffOnlyReschedules)
{
	CPS2VM& machine = *m_machine;
	LoadPrograms(machine, g_machinePrograms_steps);
	// A ready thread 1 that resumes in the self loop.
	uint8_t* ram = machine.GetRam();
	auto thread = reinterpret_cast<CPS2OS::THREAD*>(ram + CPS2OS::RAM_THREADS + 48);
	thread->inUse = 1;
	thread->status = CPS2OS::THREAD_RUNNING;
	thread->quota = 15;
	thread->contextAddress = 0x40000;
	thread->resumeAddress = g_machinePrograms_selfLoop;
	CPS2OS::CPriorityList schedule(reinterpret_cast<CPS2OS::CPriorityList::NODE*>(ram + CPS2OS::RAM_SCHEDULE),
	                               CPS2OS::CPriorityList::NODE_COUNT);
	thread->scheduleNode = static_cast<uint32_t>(schedule.Insert(1, 0));

	machine.GetIntc().AssertLine(2);
	machine.GetIntc().WriteMask(0x4);
	machine.Resume();
	machine.RunPass();
	MIPSCPUSTATE& state = machine.GetEeContext().state;
	EXPECT_EQ(1U, ReadWord(ram, 0));
	EXPECT_EQ(g_machinePrograms_selfLoop, state.pc);
	EXPECT_EQ(0U, state.cop0[COP0_EPC]);
	EXPECT_EQ(0U, state.cop0[COP0_STATUS]);
	// The program of thread 0 never ran.
	EXPECT_EQ(0U, Gpr(REG_T0));
}

TEST_F(PS2VMTest, EnabledLineWithInterruptsOnEntersTheKernel)
{
	const std::pair<uint32_t, uint32_t> cases[] = {
	    // delayed-jump target, EPC
	    {1, g_machinePrograms_steps},
	    {g_machinePrograms_stepsSecond, g_machinePrograms_steps - 4},
	};
	for(const auto& entry : cases)
	{
		auto machine = MakeMachine();
		LoadPrograms(*machine, g_machinePrograms_steps);
		MIPSCPUSTATE& state = machine->GetEeContext().state;
		state.cop0[COP0_STATUS] = 0x1;
		state.delayedJumpAddr = entry.first;
		machine->GetIntc().AssertLine(3);
		machine->GetIntc().WriteMask(0x8);
		// One block at most, wherever the kernel's entry takes it.
		machine->StepEe();
		RunPassOutput(*machine);
		EXPECT_EQ(entry.second, state.cop0[COP0_EPC]);
		EXPECT_EQ(0x3U, state.cop0[COP0_STATUS]);
		EXPECT_EQ(1U, machine->GetEeContext().exceptionEntered);
		EXPECT_GE(state.pc, 0x1FC00200U);
		EXPECT_LT(state.pc, 0x1FC003BCU);
		// Taking the interrupt leaves the lines to the guest's handler.
		EXPECT_EQ(0x8U, machine->GetIntc().GetStat());
		EXPECT_EQ(CVirtualMachine::PAUSED, machine->GetStatus());
	}
}

TEST_F(PS2VMTest, FailureInsideAPassPausesAndIsPrinted)
{
	const std::pair<uint32_t, const char*> cases[] = {
	    {g_machinePrograms_illegal, "PS2VM: Illegal instruction.\r\n"},
	    {g_machinePrograms_debugOutput, "PS2VM: Not implemented.\r\n"},
	};
	for(const auto& entry : cases)
	{
		auto machine = MakeMachine();
		CEventLog events;
		events.Connect(*machine);
		LoadPrograms(*machine, entry.first);
		machine->Resume();
		events.Clear();
		for(int attempt = 0; attempt < 2; attempt++)
		{
			EXPECT_EQ(entry.second, RunPassOutput(*machine));
			EXPECT_EQ(CVirtualMachine::PAUSED, machine->GetStatus());
			EXPECT_EQ((std::vector<std::string>{"running", "machine"}), events.OnThisThread());
			EXPECT_EQ(entry.first, machine->GetEeContext().state.pc);
			// The machine goes on serving calls and can be resumed.
			EXPECT_EQ(CPS2VM::PASS_PAUSED, machine->RunPass());
			machine->Resume();
			events.Clear();
		}
	}
}

TEST_F(PS2VMTest, FailureOnTheEmulationThreadLeavesItRunning)
{
	auto machine = std::make_unique<CPS2VM>();
	testing::internal::CaptureStdout();
	machine->Initialize();
	CEventLog events;
	events.Connect(*machine);
	LoadPrograms(*machine, g_machinePrograms_illegal);
	machine->Resume();
	ASSERT_TRUE(events.WaitForOtherThreadEvents(2));
	EXPECT_EQ(CVirtualMachine::PAUSED, machine->GetStatus());
	// Again: the thread is still there to serve the resume.
	machine->Resume();
	ASSERT_TRUE(events.WaitForOtherThreadEvents(4));
	EXPECT_EQ((std::vector<std::string>{"running", "machine", "running", "machine"}), events.OnOtherThreads());
	machine->Destroy();
	std::string output = testing::internal::GetCapturedStdout();
	EXPECT_NE(std::string::npos, output.find("PS2VM: Illegal instruction.\r\nPS2VM: Illegal instruction.\r\n"));
}

TEST_F(PS2VMTest, PauseAndResumeSignalOnTheCallersThread)
{
	auto machine = std::make_unique<CPS2VM>();
	testing::internal::CaptureStdout();
	machine->Initialize();
	testing::internal::GetCapturedStdout();
	LoadPrograms(*machine, g_machinePrograms_selfLoop);
	CEventLog events;
	events.Connect(*machine);

	machine->Pause();
	EXPECT_TRUE(events.OnThisThread().empty());
	machine->Resume();
	EXPECT_EQ(CVirtualMachine::RUNNING, machine->GetStatus());
	EXPECT_EQ((std::vector<std::string>{"running"}), events.OnThisThread());
	machine->Resume();
	EXPECT_EQ((std::vector<std::string>{"running"}), events.OnThisThread());
	events.Clear();
	machine->Pause();
	EXPECT_EQ(CVirtualMachine::PAUSED, machine->GetStatus());
	EXPECT_EQ((std::vector<std::string>{"machine", "running"}), events.OnThisThread());
	machine->Pause();
	EXPECT_EQ((std::vector<std::string>{"machine", "running"}), events.OnThisThread());
	EXPECT_TRUE(events.OnOtherThreads().empty());
	machine->Destroy();
}

TEST_F(PS2VMTest, BreakpointStopsOnTheEmulationThread)
{
	auto machine = std::make_unique<CPS2VM>();
	testing::internal::CaptureStdout();
	machine->Initialize();
	testing::internal::GetCapturedStdout();
	LoadPrograms(*machine, g_machinePrograms_steps);
	machine->GetEeContext().ToggleBreakpoint(g_machinePrograms_stepsThird + 4);
	CEventLog events;
	events.Connect(*machine);
	machine->Resume();
	ASSERT_TRUE(events.WaitForOtherThreadEvents(2));
	EXPECT_EQ((std::vector<std::string>{"running"}), events.OnThisThread());
	EXPECT_EQ((std::vector<std::string>{"running", "machine"}), events.OnOtherThreads());
	EXPECT_EQ(CVirtualMachine::PAUSED, machine->GetStatus());
	const MIPSCPUSTATE& state = machine->GetEeContext().state;
	// Stopped before the block that holds the breakpoint.
	EXPECT_EQ(g_machinePrograms_stepsThird, state.pc);
	EXPECT_EQ(1U, state.gpr[REG_T0].w[0]);
	EXPECT_EQ(1U, state.gpr[REG_T1].w[0]);
	EXPECT_EQ(0U, state.gpr[REG_T2].w[0]);
	machine->Destroy();
}

TEST_F(PS2VMTest, StepEeRunsOneBlock)
{
	auto machine = std::make_unique<CPS2VM>();
	testing::internal::CaptureStdout();
	machine->Initialize();
	testing::internal::GetCapturedStdout();
	LoadPrograms(*machine, g_machinePrograms_steps);
	CEventLog events;
	events.Connect(*machine);
	const MIPSCPUSTATE& state = machine->GetEeContext().state;
	const uint32_t expectedPc[] = {g_machinePrograms_stepsSecond, g_machinePrograms_stepsThird,
	                               g_machinePrograms_steps};
	for(size_t step = 0; step < 3; step++)
	{
		machine->StepEe();
		ASSERT_TRUE(events.WaitForOtherThreadEvents(2 * (step + 1)));
		EXPECT_EQ(CVirtualMachine::PAUSED, machine->GetStatus());
		EXPECT_EQ(expectedPc[step], state.pc);
	}
	EXPECT_EQ(1U, state.gpr[REG_T0].w[0]);
	EXPECT_EQ(1U, state.gpr[REG_T1].w[0]);
	EXPECT_EQ(1U, state.gpr[REG_T2].w[0]);
	EXPECT_TRUE(events.OnThisThread().empty());
	EXPECT_EQ((std::vector<std::string>{"running", "machine", "running", "machine", "running", "machine"}),
	          events.OnOtherThreads());
	machine->Destroy();
}

TEST_F(PS2VMTest, StepWhileRunningDoesNothing)
{
	CPS2VM& machine = *m_machine;
	LoadPrograms(machine, g_machinePrograms_steps);
	machine.Resume();
	machine.StepEe();
	machine.StepIop();
	machine.StepVu1();
	machine.RunPass();
	EXPECT_EQ(CVirtualMachine::RUNNING, machine.GetStatus());
	// A whole slice ran: many rounds of the three blocks.
	EXPECT_GT(Gpr(REG_T0), 100U);
}

TEST_F(PS2VMTest, IopAndVu1StepsPauseAfterAPass)
{
	for(auto step : {&CPS2VM::StepIop, &CPS2VM::StepVu1})
	{
		auto machine = MakeMachine();
		LoadPrograms(*machine, g_machinePrograms_steps);
		CEventLog events;
		events.Connect(*machine);
		((*machine).*step)();
		EXPECT_EQ(CVirtualMachine::RUNNING, machine->GetStatus());
		machine->RunPass();
		EXPECT_EQ(CVirtualMachine::PAUSED, machine->GetStatus());
		EXPECT_EQ((std::vector<std::string>{"running", "machine"}), events.OnThisThread());
		// The EE ran its whole slice in that pass.
		EXPECT_GT(machine->GetEeContext().state.gpr[REG_T0].w[0], 100U);
	}
}

TEST_F(PS2VMTest, IopSliceRunsInEachPassOnceItHasAKernel)
{
	CPS2VM& machine = *m_machine;
	Iop::CSubSystem& iop = machine.GetIop();
	MIPSCPUSTATE& state = iop.m_cpu.state;
	// The idle stub: ADDIU v0, r0, 0x668; SYSCALL; then JR RA; NOP.
	const uint32_t stub[] = {0x24020668, 0x0000000C, 0x03E00008, 0};
	memcpy(iop.m_ram + 0x120, stub, sizeof(stub));
	state.pc = 0x120;
	// The EE waits in its kernel's idle loop meanwhile.
	machine.GetEeContext().state.pc = CPS2OS::BIOS_ADDRESS_IDLETHREAD;
	// Without the machine's kernel the IOP has none.
	iop.SetBios(nullptr);
	machine.Resume();
	machine.RunPass();
	// No kernel: the IOP stays where it is.
	EXPECT_EQ(0x120U, state.pc);
	EXPECT_EQ(0U, iop.m_executor.GetBlockCount());

	auto bios = std::make_shared<IopTestSupport::CFakeIopBios>(iop);
	bios->idle = true;
	bios->onException = [&state]()
	{
		state.pc = 0x120;
		state.hasException = 0;
	};
	iop.SetBios(bios);
	RunPasses(machine, 2);
	// The stub's two instructions and 1,000 idle ticks a pass.
	EXPECT_EQ(2U * 1002, bios->ticks);
	EXPECT_EQ(2, bios->exceptions);

	// A step runs one instruction, the SYSCALL alone, and 2 idle ticks.
	machine.Pause();
	state.pc = 0x124;
	machine.StepIop();
	machine.RunPass();
	EXPECT_EQ(CVirtualMachine::PAUSED, machine.GetStatus());
	EXPECT_EQ(2U * 1002 + 3, bios->ticks);

	// A breakpoint in IOP code ends the run after its pass.
	iop.m_cpu.ToggleBreakpoint(0x120);
	machine.Resume();
	machine.RunPass();
	EXPECT_EQ(CVirtualMachine::PAUSED, machine.GetStatus());
	EXPECT_EQ(0x120U, state.pc);
}

// A NEXT tag without data whose address is its own: the chain never ends.
// The guest's store that starts it returns, the machine goes on making
// passes (the guest sees vertical blanks), pauses and resets, and the
// channel stays busy all along.
TEST_F(PS2VMTest, EndlessChainLeavesTheMachineRunning)
{
	auto machine = std::make_unique<CPS2VM>();
	testing::internal::CaptureStdout();
	machine->Initialize();
	testing::internal::GetCapturedStdout();
	LoadPrograms(*machine, g_machinePrograms_endlessChain);
	// 00000020 00100000 00000000 00000000
	const uint8_t tag[16] = {0x00, 0x00, 0x00, 0x20, 0x00, 0x10};
	memcpy(machine->GetRam() + 0x1000, tag, sizeof(tag));
	machine->Resume();

	// Waits (a generous minute, never reached when things work) for the
	// guest to have counted three vertical-blank starts.
	auto word = [&](uint32_t address) { return ReadWord(machine->GetRam(), address); };
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	while(word(g_machinePrograms_vblankStarts) < 3 && std::chrono::steady_clock::now() < deadline)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	EXPECT_EQ(1U, word(g_machinePrograms_chainStarted));
	ASSERT_GE(word(g_machinePrograms_vblankStarts), 3U);

	machine->Pause();
	EXPECT_EQ(CVirtualMachine::PAUSED, machine->GetStatus());
	CDMAC& dmac = machine->GetDmac();
	EXPECT_EQ(0x20000105U, dmac.GetRegister(0x1000A000));
	EXPECT_EQ(0x1000U, dmac.GetRegister(0x1000A030));
	EXPECT_EQ(0U, dmac.GetDStat());
	EXPECT_TRUE(dmac.GetChannel(2).IsStoppedAtLimit());
	EXPECT_GE(machine->GetEeContext().state.pc, g_machinePrograms_endlessChain);

	// A reset while it runs, as the front end does it.
	machine->Resume();
	machine->Reset();
	EXPECT_EQ(CVirtualMachine::PAUSED, machine->GetStatus());
	EXPECT_EQ(0U, dmac.GetRegister(0x1000A000));
	EXPECT_FALSE(dmac.GetChannel(2).IsStoppedAtLimit());
	machine->Destroy();
}

// Chains of 20,000 CNT tags of one quadword each, then END: the start
// reads 16,384 tags, the next pass with D_ENABLE clear the other 3,616 and
// the END.
TEST_F(PS2VMTest, ChainsPastTheLimitGoOnInTheNextPass)
{
	CPS2VM& machine = *m_machine;
	LoadPrograms(machine, g_machinePrograms_selfLoop);
	uint8_t* ram = machine.GetRam();
	const uint32_t tagCount = 20000;
	auto writeChain = [&](uint32_t first, uint32_t seed)
	{
		for(uint32_t i = 0; i < tagCount; i++)
		{
			WriteWord(ram, first + 32 * i, 0x10000001);
			WriteWord(ram, first + 32 * i + 16, seed + i);
		}
		WriteWord(ram, first + 32 * tagCount, 0x70000000);
	};
	// Channel 2 into a recorder of the first word of each quadword, channel
	// 9 into the scratchpad with its own receiver.
	writeChain(0x200000, 0xA0000000);
	writeChain(0x800000, 0xB0000000);
	std::vector<uint32_t> received;
	CDMAC& dmac = machine.GetDmac();
	dmac.GetChannel(2).receiver = [&](uint32_t address, uint32_t count, uint32_t, bool)
	{
		for(uint32_t q = 0; q < count; q++)
		{
			received.push_back(ReadWord(ram, address + 16 * q));
		}
		return count;
	};
	machine.Resume();
	dmac.SetRegister(0x1000A030, 0x200000);
	dmac.SetRegister(0x1000A000, 0x105);
	dmac.SetRegister(0x1000D430, 0x800000);
	dmac.SetRegister(0x1000D400, 0x105);
	EXPECT_EQ(16384U, received.size());
	EXPECT_EQ(0x100U, dmac.GetRegister(0x1000A000) & 0x100);
	EXPECT_EQ(0x100U, dmac.GetRegister(0x1000D400) & 0x100);
	EXPECT_EQ(0U, dmac.GetDStat());

	// While D_ENABLE holds the controller, the chains wait.
	dmac.SetRegister(0x1000F590, 0x10000);
	machine.RunPass();
	EXPECT_EQ(CVirtualMachine::RUNNING, machine.GetStatus());
	EXPECT_EQ(16384U, received.size());
	EXPECT_EQ(0x100U, dmac.GetRegister(0x1000D400) & 0x100);
	dmac.SetRegister(0x1000F590, 0);

	machine.RunPass();
	EXPECT_EQ(0U, dmac.GetRegister(0x1000A000) & 0x100);
	EXPECT_EQ(0U, dmac.GetRegister(0x1000D400) & 0x100);
	EXPECT_EQ(0x204U, dmac.GetDStat());
	ASSERT_EQ(tagCount, received.size());
	for(uint32_t i = 0; i < tagCount; i++)
	{
		ASSERT_EQ(0xA0000000 + i, received[i]) << i;
	}
	// Quadword i went to scratchpad quadword i mod 1024, so the last 1,024
	// stay: 20,000 = 19 x 1,024 + 544, tags 19,456-19,999 in quadwords
	// 0-543, tags 18,976-19,455 in 544-1,023.
	for(uint32_t q = 0; q < 1024; q++)
	{
		uint32_t tag = (q < 544) ? 19456 + q : 18432 + q;
		ASSERT_EQ(0xB0000000 + tag, ReadWord(machine.GetScratchPad(), 16 * q)) << q;
	}
	machine.RunPass();
	EXPECT_EQ(tagCount, received.size());
}

namespace
{
	class CCountingPadHandler : public CPadHandler
	{
	public:
		explicit CCountingPadHandler(std::vector<uint8_t*>& updates, bool& destroyed)
		    : m_updates(updates)
		    , m_destroyed(destroyed)
		{
		}
		~CCountingPadHandler() override
		{
			m_destroyed = true;
		}
		void Update(uint8_t* ram) override
		{
			m_updates.push_back(ram);
		}

	private:
		std::vector<uint8_t*>& m_updates;
		bool& m_destroyed;
	};

	class CNullListener : public CPadListener
	{
	public:
		void SetButtonState(unsigned int, PS2::CControllerInfo::BUTTON, bool, uint8_t*) override {}
		void SetAxisState(unsigned int, PS2::CControllerInfo::BUTTON, uint8_t, uint8_t*) override {}
	};
}

TEST_F(PS2VMTest, PadHandlerIsUpdatedAtEachVerticalBlankStart)
{
	CPS2VM& machine = *m_machine;
	std::vector<uint8_t*> updates;
	bool destroyed = false;
	int made = 0;
	auto factory = [&]() -> CPadHandler*
	{
		made++;
		return new CCountingPadHandler(updates, destroyed);
	};
	machine.CreatePadHandler(factory);
	machine.CreatePadHandler(factory);
	EXPECT_EQ(1, made);
	ASSERT_NE(nullptr, machine.GetPadHandler());

	// The kernel's idle loop: one edge per pass after the first.
	machine.GetEeContext().state.pc = 0x1FC03100;
	machine.Resume();
	for(int pass = 0; pass < 6; pass++)
	{
		RunPassOutput(machine);
	}
	// Passes 2, 4 and 6 start the vertical blank.
	EXPECT_EQ((std::vector<uint8_t*>{machine.GetRam(), machine.GetRam(), machine.GetRam()}), updates);

	// A reset leaves the handler without listeners until the IOP's pad
	// modules register.
	CNullListener listener;
	machine.GetPadHandler()->InsertListener(&listener);
	machine.Reset();
	EXPECT_TRUE(machine.GetPadHandler()->GetListeners().empty());

	machine.DestroyPadHandler();
	EXPECT_TRUE(destroyed);
	EXPECT_EQ(nullptr, machine.GetPadHandler());
}

TEST_F(PS2VMTest, HandlerFactoriesRunOnTheEmulationThread)
{
	auto machine = std::make_unique<CPS2VM>();
	testing::internal::CaptureStdout();
	machine->Initialize();
	testing::internal::GetCapturedStdout();
	std::thread::id gsThread;
	std::thread::id padThread;
	std::vector<uint8_t*> updates;
	bool destroyed = false;
	machine->CreateGSHandler(
	    [&]() -> CGSHandler*
	    {
		    gsThread = std::this_thread::get_id();
		    return nullptr;
	    });
	machine->CreatePadHandler(
	    [&]() -> CPadHandler*
	    {
		    padThread = std::this_thread::get_id();
		    return new CCountingPadHandler(updates, destroyed);
	    });
	EXPECT_NE(std::thread::id(), gsThread);
	EXPECT_NE(std::this_thread::get_id(), gsThread);
	EXPECT_EQ(gsThread, padThread);
	EXPECT_EQ(nullptr, machine->GetGSHandler());
	ASSERT_NE(nullptr, machine->GetPadHandler());

	// A failing factory is the caller's failure, and the thread goes on.
	EXPECT_EQ("no handler",
	          TestSupport::RuntimeErrorOf(
	              [&]()
	              {
		              machine->CreateGSHandler([]() -> CGSHandler* { throw std::runtime_error("no handler"); });
	              }));
	machine->DestroyPadHandler();
	EXPECT_TRUE(destroyed);
	machine->Destroy();
}

namespace
{
	void FillTags(CPS2VM& machine)
	{
		machine.GetEeContext().functions.InsertTag(0x00100008, "main");
		machine.GetEeContext().functions.InsertTag(0x00100000, "_start");
		machine.GetEeContext().comments.InsertTag(0x0010000C, "poll \"INTC\" & count");
		machine.GetVu1Context().functions.InsertTag(0x0010, "kick");
		machine.GetVu0Context().functions.InsertTag(0x0020, "not saved");
		machine.GetIop().m_cpu.functions.InsertTag(0x00001000, "iop_main");
		machine.GetIop().m_cpu.comments.InsertTag(0x00001008, "wait");
	}
}

TEST_F(PS2VMTest, DebugTagsAreSavedPerExecutable)
{
	FillTags(*m_machine);
	m_machine->SaveDebugTags(DEFAULT_TAGS);
	EXPECT_EQ("<tags>\r\n"
	          "\t<ee_functions>\r\n"
	          "\t\t<tag address=\"00100000\" value=\"_start\" />\r\n"
	          "\t\t<tag address=\"00100008\" value=\"main\" />\r\n"
	          "\t</ee_functions>\r\n"
	          "\t<ee_comments>\r\n"
	          "\t\t<tag address=\"0010000C\" value=\"poll &quot;INTC&quot; &amp; count\" />\r\n"
	          "\t</ee_comments>\r\n"
	          "\t<vu1_functions>\r\n"
	          "\t\t<tag address=\"00000010\" value=\"kick\" />\r\n"
	          "\t</vu1_functions>\r\n"
	          "\t<vu1_comments />\r\n"
	          "\t<iop>\r\n"
	          "\t\t<functions>\r\n"
	          "\t\t\t<tag address=\"00001000\" value=\"iop_main\" />\r\n"
	          "\t\t</functions>\r\n"
	          "\t\t<comments>\r\n"
	          "\t\t\t<tag address=\"00001008\" value=\"wait\" />\r\n"
	          "\t\t</comments>\r\n"
	          "\t\t<modules />\r\n"
	          "\t</iop>\r\n"
	          "</tags>\r\n",
	          TestSupport::ReadFile(m_folder.Path() / "tags" / "game.elf.tags.xml"));
	EXPECT_FALSE(std::filesystem::exists(m_folder.Path() / "tags" / "game.elf.tags.xml.tmp"));

	m_machine->Reset();
	m_machine->GetEeContext().functions.InsertTag(0x00200000, "kept");
	m_machine->LoadDebugTags(DEFAULT_TAGS);
	CMIPSTags& functions = m_machine->GetEeContext().functions;
	EXPECT_EQ(3U, functions.GetTagCount());
	EXPECT_STREQ("_start", functions.Find(0x00100000));
	EXPECT_STREQ("main", functions.Find(0x00100008));
	EXPECT_STREQ("kept", functions.Find(0x00200000));
	EXPECT_STREQ("poll \"INTC\" & count", m_machine->GetEeContext().comments.Find(0x0010000C));
	EXPECT_STREQ("kick", m_machine->GetVu1Context().functions.Find(0x0010));
	EXPECT_EQ(0U, m_machine->GetVu0Context().functions.GetTagCount());
	EXPECT_STREQ("iop_main", m_machine->GetIop().m_cpu.functions.Find(0x00001000));
	EXPECT_STREQ("wait", m_machine->GetIop().m_cpu.comments.Find(0x00001008));
	EXPECT_EQ(1U, m_machine->GetIop().m_cpu.functions.GetTagCount());
}

TEST_F(PS2VMTest, IopKernelAddsItsModulesToTheIopTags)
{
	// A reset empties the IOP's lists and gives the IOP the machine's own
	// kernel again.
	FillTags(*m_machine);
	m_machine->Reset();
	EXPECT_EQ(0U, m_machine->GetIop().m_cpu.functions.GetTagCount());
	EXPECT_EQ(&m_machine->GetIopOs(), m_machine->GetIop().GetBios().get());

	auto bios = std::make_shared<IopTestSupport::CFakeIopBios>(m_machine->GetIop());
	m_machine->GetIop().SetBios(bios);
	m_machine->GetIop().m_cpu.functions.InsertTag(0x00002000, "module_start");
	m_machine->SaveDebugTags(DEFAULT_TAGS);
	EXPECT_EQ("<tags>\r\n"
	          "\t<ee_functions />\r\n"
	          "\t<ee_comments />\r\n"
	          "\t<vu1_functions />\r\n"
	          "\t<vu1_comments />\r\n"
	          "\t<iop>\r\n"
	          "\t\t<functions>\r\n"
	          "\t\t\t<tag address=\"00002000\" value=\"module_start\" />\r\n"
	          "\t\t</functions>\r\n"
	          "\t\t<comments />\r\n"
	          "\t\t<modules />\r\n"
	          "\t</iop>\r\n"
	          "</tags>\r\n",
	          TestSupport::ReadFile(m_folder.Path() / "tags" / "game.elf.tags.xml"));

	m_machine->GetIop().m_cpu.functions.RemoveTags();
	m_machine->LoadDebugTags(DEFAULT_TAGS);
	EXPECT_STREQ("module_start", m_machine->GetIop().m_cpu.functions.Find(0x00002000));
	EXPECT_TRUE(bios->loadedTags);
}

TEST_F(PS2VMTest, DebugTagFailuresAreSilent)
{
	// No file: the folder is made, the lists stay as they were.
	m_machine->GetEeContext().functions.InsertTag(0x100, "before");
	testing::internal::CaptureStdout();
	m_machine->LoadDebugTags("missing.elf");
	EXPECT_TRUE(std::filesystem::is_directory(m_folder.Path() / "tags"));
	EXPECT_EQ(1U, m_machine->GetEeContext().functions.GetTagCount());

	TestSupport::WriteFile(m_folder.Path() / "tags" / "broken.elf.tags.xml", "<tags><ee_functions><tag address=");
	m_machine->LoadDebugTags("broken.elf");
	EXPECT_EQ(1U, m_machine->GetEeContext().functions.GetTagCount());

	// A value that isn't hexadecimal ends the load: what came before stays.
	TestSupport::WriteFile(m_folder.Path() / "tags" / "bad.elf.tags.xml",
	                       "<tags><ee_functions><tag address=\"200\" value=\"loaded\" />"
	                       "<tag address=\"xyz\" value=\"bad\" /></ee_functions>"
	                       "<ee_comments><tag address=\"300\" value=\"not reached\" /></ee_comments></tags>");
	m_machine->LoadDebugTags("bad.elf");
	EXPECT_STREQ("loaded", m_machine->GetEeContext().functions.Find(0x200));
	EXPECT_EQ(0U, m_machine->GetEeContext().comments.GetTagCount());
	EXPECT_EQ("", testing::internal::GetCapturedStdout());

	// A tags folder that can't be made: nothing is written, nothing thrown.
	TestSupport::CTempDirectory other;
	CCurrentDirectory otherDirectory(other.Path());
	TestSupport::WriteFile(other.Path() / "tags", "a file where the folder goes");
	m_machine->SaveDebugTags(DEFAULT_TAGS);
	m_machine->LoadDebugTags(DEFAULT_TAGS);
	EXPECT_EQ(2U, m_machine->GetEeContext().functions.GetTagCount());
	EXPECT_TRUE(std::filesystem::is_regular_file(other.Path() / "tags"));
}

TEST_F(PS2VMTest, DebugTagFileNamesStayInTheTagsFolder)
{
	const std::pair<const char*, const char*> names[] = {
	    {"../../escape.elf", "escape.elf.tags.xml"},
	    {"cdrom0:\\SLUS_200.01;1", "SLUS_200.01;1.tags.xml"},
	    {"CON", "_CON.tags.xml"},
	    {"..", "_.tags.xml"},
	};
	FillTags(*m_machine);
	for(const auto& name : names)
	{
		EXPECT_EQ(std::filesystem::path("./tags") / name.second, CPS2VM::MakeTagsFilePath(name.first));
		m_machine->SaveDebugTags(name.first);
		EXPECT_TRUE(std::filesystem::exists(m_folder.Path() / "tags" / name.second)) << name.first;
	}
	EXPECT_FALSE(std::filesystem::exists(m_folder.Path().parent_path() / "escape.elf.tags.xml"));
}

namespace
{
	// VU1 pairs (lower, upper) counting VI1 up to VI2.
	const uint32_t g_vu1CountingLoop[] = {
	    0x10010801, 0x000002FF, // IADDIU VI1, VI1, 1
	    0x52020FFE, 0x000002FF, // IBNE VI1, VI2 to 0
	    0x8000033C, 0x000002FF, // delay pair
	    0x8000033C, 0x400002FF, // E bit
	    0x8000033C, 0x000002FF, // its delay pair
	};

	void WriteVu1CountingLoop(CPS2VM& machine, uint32_t count)
	{
		memcpy(machine.GetMicroMem1(), g_vu1CountingLoop, sizeof(g_vu1CountingLoop));
		machine.GetVu1Context().state.vi[2] = count;
	}
}

TEST_F(PS2VMTest, Vu1RunsInSlicesUntilItsEBit)
{
	CPS2VM& machine = *m_machine;
	LoadPrograms(machine, g_machinePrograms_steps);
	WriteVu1CountingLoop(machine, 3000);
	machine.StartVu1MicroProgram(0);
	machine.Resume();
	machine.RunPass();
	const MIPSCPUSTATE& vu1 = machine.GetVu1Context().state;
	// A slice of 5,000 words: whole blocks of six words, one loop each.
	EXPECT_EQ(834U, vu1.vi[1]);
	EXPECT_TRUE(machine.IsVu1Running());
	RunPasses(machine, 3);
	EXPECT_EQ(3000U, vu1.vi[1]);
	EXPECT_FALSE(machine.IsVu1Running());
	EXPECT_EQ(1U, vu1.hasException);
	EXPECT_EQ(0x28U, vu1.pc);
	EXPECT_EQ(2U, machine.GetVu1Executor().GetBlockCount());
	// Nothing runs once the program has ended.
	machine.RunPass();
	EXPECT_EQ(3000U, vu1.vi[1]);
	EXPECT_EQ(CVirtualMachine::RUNNING, machine.GetStatus());
}

TEST_F(PS2VMTest, StepVu1RunsOneBlockOfTheRunningProgram)
{
	CPS2VM& machine = *m_machine;
	LoadPrograms(machine, g_machinePrograms_steps);
	WriteVu1CountingLoop(machine, 3000);
	machine.StartVu1MicroProgram(0);
	for(uint32_t step = 1; step <= 3; step++)
	{
		machine.StepVu1();
		machine.RunPass();
		EXPECT_EQ(CVirtualMachine::PAUSED, machine.GetStatus());
		EXPECT_EQ(step, machine.GetVu1Context().state.vi[1]);
	}
	EXPECT_TRUE(machine.IsVu1Running());
}

// A breakpoint in VU1's program pauses the machine after the pass; while
// VU1 is idle the same breakpoint doesn't.
TEST_F(PS2VMTest, Vu1BreakpointsCountWhileItRuns)
{
	CPS2VM& machine = *m_machine;
	LoadPrograms(machine, g_machinePrograms_steps);
	WriteVu1CountingLoop(machine, 3000);
	machine.GetVu1Context().ToggleBreakpoint(0x08);
	machine.Resume();
	machine.RunPass();
	EXPECT_EQ(CVirtualMachine::RUNNING, machine.GetStatus());
	machine.StartVu1MicroProgram(0);
	machine.RunPass();
	EXPECT_EQ(CVirtualMachine::PAUSED, machine.GetStatus());
	// The slice stopped before the block with the breakpoint ran again.
	EXPECT_EQ(1U, machine.GetVu1Context().state.vi[1]);
}

TEST_F(PS2VMTest, ResetStopsVu1AndClearsItsBlocks)
{
	CPS2VM& machine = *m_machine;
	WriteVu1CountingLoop(machine, 3000);
	machine.StartVu1MicroProgram(0);
	machine.Resume();
	machine.RunPass();
	ASSERT_NE(0U, machine.GetVu1Executor().GetBlockCount());
	testing::internal::CaptureStdout();
	machine.Reset();
	testing::internal::GetCapturedStdout();
	EXPECT_FALSE(machine.IsVu1Running());
	EXPECT_EQ(0U, machine.GetVu1Executor().GetBlockCount());
}

// A VU1 program completes a GIF packet in its data memory (the A+D word
// that sets RGBAQ) and kicks it: the GS receives the write.
TEST_F(PS2VMTest, Vu1KicksAGifPacketFromItsDataMemory)
{
	CPS2VM& machine = *m_machine;
	TestSupport::CGSHandlerStub* gs = nullptr;
	machine.CreateGSHandler(
	    [&gs]()
	    {
		    gs = new TestSupport::CGSHandlerStub();
		    return gs;
	    });
	ASSERT_NE(nullptr, gs);
	// The tag at quadword 0x10: NLOOP 1, EOP, PACKED, one register, A+D.
	const uint32_t tag[4] = {0x00008001, 0x10000000, 0x0000000E, 0x00000000};
	memcpy(machine.GetVuMem1() + 0x100, tag, sizeof(tag));
	const uint32_t program[] = {
	    0x03E00811, 0x000002FF, // SQ VF1, 0x11(VI0)
	    0x10010010, 0x000002FF, // IADDIU VI1, VI0, 0x10
	    0x80000EFC, 0x000002FF, // XGKICK VI1
	    0x8000033C, 0x400002FF, // E bit
	    0x8000033C, 0x000002FF, // its delay pair
	};
	memcpy(machine.GetMicroMem1(), program, sizeof(program));
	machine.GetVu1Context().state.vf[1] = MIPSQWORD{{0x80402010, 0x3F800000, 0x01, 0}};
	LoadPrograms(machine, g_machinePrograms_steps);
	machine.StartVu1MicroProgram(0);
	machine.Resume();
	machine.RunPass();
	EXPECT_FALSE(machine.IsVu1Running());
	gs->Sync();
	ASSERT_EQ(1U, gs->events.size());
	ASSERT_EQ(1U, gs->events[0].writes.size());
	EXPECT_EQ(0x01, gs->events[0].writes[0].first);
	EXPECT_EQ(0x3F80000080402010ULL, gs->events[0].writes[0].second);
	machine.DestroyGSHandler();
}

// The machine's IOP kernel: its module list travels in the "iop" node of
// the tags file and comes back after a reset.
TEST_F(PS2VMTest, IopKernelModulesRoundTripThroughTheTagsFile)
{
	std::filesystem::create_directories(m_folder.Path() / "tags");
	TestSupport::WriteFile(m_folder.Path() / "tags" / "game.elf.tags.xml",
	                       "<tags><iop><functions /><comments /><modules>"
	                       "<module name=\"a.irx\" beginAddress=\"00100000\" endAddress=\"00102000\" />"
	                       "<module name=\"b.irx\" beginAddress=\"00102000\" />"
	                       "</modules></iop></tags>");
	m_machine->LoadDebugTags(DEFAULT_TAGS);
	MipsModuleList modules = m_machine->GetIopOs().GetModuleList();
	ASSERT_EQ(1U, modules.size());
	EXPECT_EQ("a.irx", modules.front().name);
	EXPECT_EQ(0x00100000U, modules.front().begin);
	EXPECT_EQ(0x00102000U, modules.front().end);

	m_machine->SaveDebugTags(DEFAULT_TAGS);
	EXPECT_EQ("<tags>\r\n"
	          "\t<ee_functions />\r\n"
	          "\t<ee_comments />\r\n"
	          "\t<vu1_functions />\r\n"
	          "\t<vu1_comments />\r\n"
	          "\t<iop>\r\n"
	          "\t\t<functions />\r\n"
	          "\t\t<comments />\r\n"
	          "\t\t<modules>\r\n"
	          "\t\t\t<module beginAddress=\"00100000\" endAddress=\"00102000\" name=\"a.irx\" />\r\n"
	          "\t\t</modules>\r\n"
	          "\t</iop>\r\n"
	          "</tags>\r\n",
	          TestSupport::ReadFile(m_folder.Path() / "tags" / "game.elf.tags.xml"));

	m_machine->Reset();
	EXPECT_TRUE(m_machine->GetIopOs().GetModuleList().empty());
	m_machine->LoadDebugTags(DEFAULT_TAGS);
	modules = m_machine->GetIopOs().GetModuleList();
	ASSERT_EQ(1U, modules.size());
	EXPECT_EQ("a.irx", modules.front().name);
	EXPECT_EQ(0x00102000U, modules.front().end);
}

// A kernel service failing inside an IOP module call stops the pass with the
// loop's message; the machine pauses and the process goes on.
TEST_F(PS2VMTest, IopKernelFailureStopsThePass)
{
	CPS2VM& machine = *m_machine;
	Iop::CSubSystem& iop = machine.GetIop();
	memcpy(iop.m_ram + g_iopKernelPrograms_ADDRESS, g_iopKernelPrograms, sizeof(g_iopKernelPrograms));
	CIopBios& bios = machine.GetIopOs();
	bios.StartThread(bios.CreateThread(g_iopKernelPrograms_mainStartStarted, 10, 0x800));
	bios.Reschedule();
	machine.GetEeContext().state.pc = CPS2OS::BIOS_ADDRESS_IDLETHREAD;
	machine.Resume();
	testing::internal::CaptureStdout();
	for(unsigned int pass = 0; pass < 100 && machine.GetStatus() == CVirtualMachine::RUNNING; pass++)
	{
		machine.RunPass();
	}
	std::string output = testing::internal::GetCapturedStdout();
	EXPECT_EQ(CVirtualMachine::PAUSED, machine.GetStatus());
	// (The EE's idle loop has its own partition warning before it.)
	EXPECT_NE(std::string::npos, output.find("PS2VM: Invalid thread state.\r\n")) << output;
	EXPECT_EQ(std::string::npos, output.find("Unknown")) << output;
	// Resumed, the thread goes on from the call's return.
	machine.Resume();
	RunPasses(machine, 10);
	EXPECT_EQ(CVirtualMachine::RUNNING, machine.GetStatus());
	uint32_t done = 0;
	memcpy(&done, iop.m_ram + g_iopKernelPrograms_done, 4);
	EXPECT_EQ(1U, done);
}

// Packets for the EE land one per pass, never while the EE is inside an
// exception; compiled code over the landing place is dropped.
TEST_F(PS2VMTest, SifPacketsLandOnePerPassOutsideExceptions)
{
	CPS2VM& machine = *m_machine;
	LoadPrograms(machine, g_machinePrograms_selfLoop);
	uint8_t* ram = machine.GetRam();
	CSIF& sif = machine.GetSif();
	const uint32_t receive = 0x00180000;
	const uint32_t init[] = {20, 0, CSIF::SIF_CMD_INIT, 0, receive};
	memcpy(ram + 0x00170000, init, sizeof(init));
	sif.ReceiveSif1(0x00170000, 32, CSIF::COMMAND_BUFFER_ADDRESS, false);
	machine.GetEeExecutor().CreateBlock(receive, receive + 12);
	ASSERT_NE(nullptr, machine.GetEeExecutor().FindBlockAt(receive));

	const uint32_t first[] = {16, 0, 0x12340001, 0};
	const uint32_t second[] = {16, 0, 0x12340002, 0};
	sif.SendPacket(first, sizeof(first));
	sif.SendPacket(second, sizeof(second));
	MIPSCPUSTATE& state = machine.GetEeContext().state;
	state.cop0[COP0_STATUS] |= 0x2;
	machine.Resume();
	machine.RunPass();
	EXPECT_EQ(0U, ReadWord(ram, receive + 8));
	EXPECT_TRUE(sif.HasPendingPackets());

	state.cop0[COP0_STATUS] &= ~0x2U;
	machine.RunPass();
	EXPECT_EQ(0x12340001U, ReadWord(ram, receive + 8));
	EXPECT_EQ(nullptr, machine.GetEeExecutor().FindBlockAt(receive));
	EXPECT_NE(nullptr, machine.GetEeExecutor().FindBlockAt(g_machinePrograms_selfLoop));
	EXPECT_TRUE(sif.HasPendingPackets());
	machine.RunPass();
	EXPECT_EQ(0x12340002U, ReadWord(ram, receive + 8));
	EXPECT_FALSE(sif.HasPendingPackets());
}
