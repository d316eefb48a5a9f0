#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>
#include "g_callStackProgram.h"
#include "mips/MA_EE.h"
#include "mips/MIPSAnalysis.h"
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"
#include "tests/mips/GuestMachine.h"
#include "ui_win32/debugger/CallStack.h"

namespace
{
	// The program's layout (programs/CallStack.s, linked at 0x1000), counted
	// by hand: main 0x1000 (frame 32, RA at 16), outer 0x1020 (frame 48, RA
	// at 32), leaf 0x1040 (frame 16, RA never saved, its body a block of its
	// own at 0x104C).
	const uint32_t MAIN = 0x1000;
	const uint32_t MAIN_RETURN = 0x1010;
	const uint32_t OUTER = 0x1020;
	const uint32_t OUTER_RETURN = 0x1030;
	const uint32_t LEAF = 0x1040;
	const uint32_t LEAF_BODY = 0x104C;

	// main was called from 0x2000 (returning to 0x2008) with SP = 0x8000:
	// main's frame is 0x7FE0 with RA saved at 0x7FF0, outer's 0x7FB0 with RA
	// at 0x7FD0, leaf's 0x7FA0.
	const uint32_t STACK_TOP = 0x8000;
	const uint32_t MAIN_FRAME = 0x7FE0;
	const uint32_t OUTER_FRAME = 0x7FB0;
	const uint32_t LEAF_FRAME = 0x7FA0;
	const uint32_t CALLER_OF_MAIN_RETURN = 0x2008;

	const uint32_t MEMORY_SIZE = 0x10000;

	class CallStackTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			memory.resize(MEMORY_SIZE);
			std::memcpy(memory.data() + g_callStackProgram_ADDRESS, g_callStackProgram, sizeof(g_callStackProgram));
			for(auto map : {CMemoryMap::MAP_INSTRUCTION, CMemoryMap::MAP_READ})
			{
				cpu.memoryMap->InsertMemoryRegion(map, 0, MEMORY_SIZE - 1, memory.data(), 0);
			}
			testing::internal::CaptureStdout();
			cpu.analysis->Analyse(g_callStackProgram_ADDRESS, g_callStackProgram_ADDRESS + sizeof(g_callStackProgram));
			testing::internal::GetCapturedStdout();

			// The return addresses main and outer saved on their way in.
			SetWord(MAIN_FRAME + 16, CALLER_OF_MAIN_RETURN);
			SetWord(OUTER_FRAME + 32, MAIN_RETURN);
		}

		void SetWord(uint32_t address, uint32_t value)
		{
			std::memcpy(memory.data() + address, &value, 4);
		}

		void SetRegisters(uint32_t pc, uint32_t sp, uint32_t ra)
		{
			cpu.state.pc = pc;
			cpu.state.gpr[29].w[0] = sp;
			cpu.state.gpr[31].w[0] = ra;
		}

		CMIPSCpu cpu;
		std::vector<uint8_t> memory;
	};

	struct WALK_CASE
	{
		const char* name;
		uint32_t pc;
		uint32_t sp;
		uint32_t ra;
		std::vector<CCallStack::FRAME> expected;
	};

	const WALK_CASE g_walkCases[] = {
	    // Leaf with its frame allocated, RA still live: its caller is RA - 4,
	    // and the walk goes on in outer above the leaf's 16 bytes.
	    {"LeafInsideItsFrame",
	     LEAF_BODY,
	     LEAF_FRAME,
	     OUTER_RETURN,
	     {{LEAF, OUTER_RETURN - 4}, {OUTER, MAIN_RETURN - 4}, {MAIN, CALLER_OF_MAIN_RETURN - 4}}},
	    // Leaf at its first word, nothing allocated yet: SP is outer's frame.
	    {"LeafAtEntry",
	     LEAF,
	     OUTER_FRAME,
	     OUTER_RETURN,
	     {{LEAF, OUTER_RETURN - 4}, {OUTER, MAIN_RETURN - 4}, {MAIN, CALLER_OF_MAIN_RETURN - 4}}},
	    // outer back from leaf: RA points into outer itself, so outer's own
	    // return address comes from its frame.
	    {"NestedAfterTheCall",
	     OUTER_RETURN,
	     OUTER_FRAME,
	     OUTER_RETURN,
	     {{OUTER, MAIN_RETURN - 4}, {MAIN, CALLER_OF_MAIN_RETURN - 4}}},
	    // main before its prologue: one frame, the caller outside any routine.
	    {"OutermostAtEntry", MAIN, STACK_TOP, CALLER_OF_MAIN_RETURN, {{MAIN, CALLER_OF_MAIN_RETURN - 4}}},
	    // Outside every routine: no frames (the window's "unavailable" row).
	    {"Unavailable", 0x3000, STACK_TOP, OUTER_RETURN, {}},
	};

	class CallStackWalkTest : public CallStackTest, public testing::WithParamInterface<WALK_CASE>
	{
	};
}

TEST_F(CallStackTest, ProgramLaidOutAsCounted)
{
	EXPECT_EQ(0x1000u, g_callStackProgram_ADDRESS);
	EXPECT_EQ(MAIN, g_callStackProgram_main);
	EXPECT_EQ(MAIN_RETURN, g_callStackProgram_main_return);
	EXPECT_EQ(OUTER, g_callStackProgram_outer);
	EXPECT_EQ(OUTER_RETURN, g_callStackProgram_outer_return);
	EXPECT_EQ(LEAF, g_callStackProgram_leaf);
	EXPECT_EQ(LEAF_BODY, g_callStackProgram_leaf_body);
}

TEST_P(CallStackWalkTest, Walk)
{
	const WALK_CASE& walk = GetParam();
	SetRegisters(walk.pc, walk.sp, walk.ra);
	const auto frames = CCallStack::Walk(cpu);
	ASSERT_EQ(walk.expected.size(), frames.size());
	for(size_t index = 0; index < frames.size(); index++)
	{
		EXPECT_EQ(walk.expected[index].function, frames[index].function) << index;
		EXPECT_EQ(walk.expected[index].caller, frames[index].caller) << index;
	}
}

INSTANTIATE_TEST_SUITE_P(Cases, CallStackWalkTest, testing::ValuesIn(g_walkCases),
                         [](const testing::TestParamInfo<WALK_CASE>& info) { return info.param.name; });

TEST_F(CallStackTest, NoAnalysisNoFrames)
{
	SetRegisters(LEAF_BODY, LEAF_FRAME, OUTER_RETURN);
	cpu.analysis.reset();
	EXPECT_TRUE(CCallStack::Walk(cpu).empty());
}

TEST_F(CallStackTest, UpperHalfOfRegistersIgnored)
{
	SetRegisters(LEAF_BODY, LEAF_FRAME, OUTER_RETURN);
	cpu.state.gpr[29].w[1] = 0xFFFFFFFF;
	cpu.state.gpr[31].w[1] = 0xFFFFFFFF;
	EXPECT_EQ(3u, CCallStack::Walk(cpu).size());
}

TEST_F(CallStackTest, SelfReturningFrameStopsAtTheCap)
{
	// A routine without a frame whose saved "return address" leads back into
	// itself: SP never moves, so only the frame cap ends the walk.
	cpu.analysis->InsertSubroutine(0x4000, 0x4010, 0x4000, 0x4008, 0, 0);
	SetWord(0x7000, 0x4008);
	SetRegisters(0x4004, 0x7000, 0x4008);
	const auto frames = CCallStack::Walk(cpu);
	ASSERT_EQ(256u, frames.size());
	EXPECT_EQ(static_cast<unsigned int>(CCallStack::MAX_FRAMES), frames.size());
	for(const auto& frame : frames)
	{
		EXPECT_EQ(0x4000u, frame.function);
		EXPECT_EQ(0x4004u, frame.caller);
	}
}

TEST_F(CallStackTest, GarbageStackEndsWithinTheCap)
{
	// A stack full of return addresses into the three routines, SP anywhere:
	// the walk reads only mapped memory and never passes the cap.
	std::mt19937 random(20);
	const uint32_t returns[] = {MAIN_RETURN, OUTER_RETURN, LEAF_BODY, 0x1004, 0x1024};
	for(uint32_t address = 0x4000; address < MEMORY_SIZE; address += 4)
	{
		SetWord(address, returns[random() % 5]);
	}
	for(int attempt = 0; attempt < 64; attempt++)
	{
		const uint32_t sp = (attempt < 4) ? 0xFFFFFFF0 + attempt * 4 : 0x4000 + (random() % 0xC000);
		SetRegisters(LEAF_BODY, sp, returns[random() % 5]);
		const auto frames = CCallStack::Walk(cpu);
		EXPECT_GE(frames.size(), 1u);
		EXPECT_LE(frames.size(), 256u);
	}
}

TEST_F(CallStackTest, DeviceRegistersAreNotRead)
{
	// A stack pointing at a handler region reads as unmapped: the handler is
	// never called and the walk stops after the first frame.
	int reads = 0;
	cpu.memoryMap->InsertHandlerRegion(
	    CMemoryMap::MAP_READ, 0x10000, 0x1FFFF, [&](uint32_t, uint32_t) { return reads++, MAIN_RETURN; }, 1);
	SetRegisters(OUTER_RETURN, 0x10000, OUTER_RETURN);
	const auto frames = CCallStack::Walk(cpu);
	EXPECT_EQ(0, reads);
	ASSERT_EQ(1u, frames.size());
	EXPECT_EQ(OUTER, frames[0].function);
	EXPECT_EQ(0xCCCCCCC8u, frames[0].caller);
}

TEST_F(CallStackTest, RowTexts)
{
	cpu.functions.InsertTag(OUTER, "outer");
	EXPECT_EQ(L"0x00001020 (outer)", CCallStack::FormatFunction(cpu, OUTER));
	EXPECT_EQ(L"0x00001040", CCallStack::FormatFunction(cpu, LEAF));
	EXPECT_EQ(L"0x0000102C", CCallStack::FormatCaller(OUTER_RETURN - 4));
	EXPECT_EQ(L"0xFFFFFFFC", CCallStack::FormatCaller(0xFFFFFFFC));
	EXPECT_STREQ(L"Call stack unavailable at this state.", CCallStack::UNAVAILABLE_TEXT);
}

TEST(CallStackRunTest, FramesTheProgramBuiltItself)
{
	// The program run on the EE's instruction set from main, called with
	// SP = 0x8000 and RA = 0x2008, stopped by breakpoints: the stack holds
	// what its own SD RA stored.
	CGuestMachine guest(std::make_unique<CMA_EE>());
	guest.Load(g_callStackProgram, g_callStackProgram_ADDRESS);
	testing::internal::CaptureStdout();
	guest.cpu->analysis->Analyse(g_callStackProgram_ADDRESS, g_callStackProgram_ADDRESS + sizeof(g_callStackProgram));
	testing::internal::GetCapturedStdout();
	guest.cpu->state.pc = MAIN;
	guest.cpu->state.gpr[29].w[0] = STACK_TOP;
	guest.cpu->state.gpr[31].w[0] = CALLER_OF_MAIN_RETURN;

	struct STOP
	{
		uint32_t breakpoint;
		uint32_t sp;
		std::vector<CCallStack::FRAME> expected;
	};
	const STOP stops[] = {
	    {LEAF, OUTER_FRAME, {{LEAF, OUTER_RETURN - 4}, {OUTER, MAIN_RETURN - 4}, {MAIN, CALLER_OF_MAIN_RETURN - 4}}},
	    {LEAF_BODY,
	     LEAF_FRAME,
	     {{LEAF, OUTER_RETURN - 4}, {OUTER, MAIN_RETURN - 4}, {MAIN, CALLER_OF_MAIN_RETURN - 4}}},
	    {OUTER_RETURN, OUTER_FRAME, {{OUTER, MAIN_RETURN - 4}, {MAIN, CALLER_OF_MAIN_RETURN - 4}}},
	};
	for(const auto& stop : stops)
	{
		guest.cpu->breakpoints.clear();
		guest.cpu->breakpoints.insert(stop.breakpoint);
		for(int call = 0; call < 100 && guest.cpu->state.pc != stop.breakpoint; call++)
		{
			guest.executor.Execute(1);
		}
		ASSERT_EQ(stop.breakpoint, guest.cpu->state.pc);
		ASSERT_EQ(stop.sp, guest.cpu->state.gpr[29].w[0]);
		EXPECT_EQ(CALLER_OF_MAIN_RETURN, guest.Word(MAIN_FRAME + 16));
		EXPECT_EQ(MAIN_RETURN, guest.Word(OUTER_FRAME + 32));
		const auto frames = CCallStack::Walk(*guest.cpu);
		ASSERT_EQ(stop.expected.size(), frames.size()) << std::hex << stop.breakpoint;
		for(size_t index = 0; index < frames.size(); index++)
		{
			EXPECT_EQ(stop.expected[index].function, frames[index].function) << index;
			EXPECT_EQ(stop.expected[index].caller, frames[index].caller) << index;
		}
	}
}
