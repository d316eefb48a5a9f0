#include <gtest/gtest.h>
#include <utility>
#include <vector>
#include "GuestMachine.h"

namespace
{
	const uint32_t NOP = 0;
	const uint32_t JR_RA = 0x03E00008;

	// BEQ r0, r0 (always taken) at `from` to `to`.
	uint32_t BranchTo(uint32_t from, uint32_t to)
	{
		return 0x10000000 | (((to - from - 4) >> 2) & 0xFFFF);
	}

	// ADDIU rt, rt, 1
	uint32_t Increment(unsigned int rt)
	{
		return 0x24000001 | (rt << 21) | (rt << 16);
	}

	class CTestExecutor : public CMipsExecutor
	{
	public:
		using CMipsExecutor::CMipsExecutor;
		using CMipsExecutor::PartitionFunction;
	};

	class MipsExecutorTest : public testing::Test
	{
	protected:
		MipsExecutorTest()
		    : machine(MIPS_REGSIZE_64)
		    , executor(*machine.cpu)
		{
		}

		void Write(uint32_t address, const std::vector<uint32_t>& words)
		{
			memcpy(machine.ram.data() + address, words.data(), words.size() * 4);
		}

		std::vector<std::pair<uint32_t, uint32_t>> Blocks(uint32_t from, uint32_t to)
		{
			std::vector<std::pair<uint32_t, uint32_t>> blocks;
			for(uint32_t address = from; address <= to; address += 4)
			{
				if(CBasicBlock* block = executor.FindBlockStartingAt(address))
				{
					blocks.emplace_back(block->GetBeginAddress(), block->GetEndAddress());
				}
			}
			return blocks;
		}

		CGuestMachine machine;
		CTestExecutor executor;
	};

	typedef std::vector<std::pair<uint32_t, uint32_t>> BlockList;
}

TEST_F(MipsExecutorTest, FunctionEndsAfterTheDelaySlotOfJrRa)
{
	Write(0x100, {NOP, NOP, JR_RA, NOP, NOP});
	executor.PartitionFunction(0x100);
	EXPECT_EQ((BlockList{{0x100, 0x10C}}), Blocks(0, 0x200));
}

TEST_F(MipsExecutorTest, BranchesCutAfterTheirDelaySlotAndAtTargetsInside)
{
	// +8 branches to +20; +28 branches back to the start; +36 past the end.
	Write(0x100, {NOP, NOP, BranchTo(0x108, 0x114), NOP, NOP, NOP, NOP, BranchTo(0x11C, 0x100), NOP,
	              BranchTo(0x124, 0x200), NOP, JR_RA, NOP});
	executor.PartitionFunction(0x100);
	EXPECT_EQ((BlockList{{0x100, 0x10C}, {0x110, 0x110}, {0x114, 0x120}, {0x124, 0x128}, {0x12C, 0x130}}),
	          Blocks(0, 0x200));
}

TEST_F(MipsExecutorTest, TargetInADelaySlotDoesNotSplitItsBranch)
{
	// +8 branches to +24; +20 branches into +12, the delay slot of +8.
	Write(0x100, {NOP, NOP, BranchTo(0x108, 0x118), NOP, NOP, BranchTo(0x114, 0x10C), NOP, JR_RA, NOP});
	executor.PartitionFunction(0x100);
	EXPECT_EQ((BlockList{{0x100, 0x10C}, {0x110, 0x118}, {0x11C, 0x120}}), Blocks(0, 0x200));
}

TEST_F(MipsExecutorTest, SystemCallsEndBlocks)
{
	Write(0, {NOP, 0x0000000C, NOP, 0x42000018, NOP, JR_RA, NOP});
	executor.PartitionFunction(0);
	EXPECT_EQ((BlockList{{0, 4}, {8, 0xC}, {0x10, 0x18}}), Blocks(0, 0x100));
}

TEST_F(MipsExecutorTest, PartitionInsideABlockSplitsIt)
{
	Write(0x100, {NOP, NOP, NOP, NOP, NOP, NOP, JR_RA, NOP});
	executor.CreateBlock(0x100, 0x11C);
	executor.PartitionFunction(0x110);
	EXPECT_EQ((BlockList{{0x100, 0x10C}, {0x110, 0x11C}}), Blocks(0, 0x200));
}

TEST_F(MipsExecutorTest, Warnings)
{
	executor.CreateBlock(0x100, 0x11C);
	testing::internal::CaptureStdout();
	executor.CreateBlock(0x108, 0x110);
	EXPECT_EQ("MipsExecutor: Warning. Deleting block at 0000011C.\r\n", testing::internal::GetCapturedStdout());
	EXPECT_EQ((BlockList{{0x108, 0x110}}), Blocks(0, 0x200));

	// Zeroed memory holds no JR RA: the scan gives up after 0x10000 bytes.
	testing::internal::CaptureStdout();
	executor.PartitionFunction(0x400);
	EXPECT_EQ("MipsExecutor: Warning. Found no JR after a big distance.\r\n", testing::internal::GetCapturedStdout());
	CBasicBlock* block = executor.FindBlockStartingAt(0x400);
	ASSERT_NE(nullptr, block);
	EXPECT_EQ(0x400u + 0x10000, block->GetEndAddress());
}

TEST_F(MipsExecutorTest, FindBlockAtAndDelete)
{
	executor.CreateBlock(0x100, 0x10C);
	executor.CreateBlock(0x120, 0x120);
	EXPECT_EQ(0x100u, executor.FindBlockAt(0x108)->GetBeginAddress());
	EXPECT_EQ(0x100u, executor.FindBlockAt(0x10C)->GetBeginAddress());
	EXPECT_EQ(nullptr, executor.FindBlockAt(0x110));
	EXPECT_EQ(0x120u, executor.FindBlockAt(0x120)->GetBeginAddress());
	CBasicBlock* first = executor.FindBlockStartingAt(0x100);
	first->nextBlock = executor.FindBlockStartingAt(0x120);
	executor.DeleteBlock(executor.FindBlockStartingAt(0x120));
	EXPECT_EQ(nullptr, first->nextBlock);
	EXPECT_EQ(1u, executor.GetBlockCount());
	executor.Clear();
	EXPECT_EQ(0u, executor.GetBlockCount());
}

TEST_F(MipsExecutorTest, BreakpointsStopBeforeTheBlockThatHoldsThem)
{
	// Three blocks in a row (each ends after a taken branch's delay slot),
	// each incrementing its own register.
	Write(0, {Increment(2), BranchTo(4, 0x10), NOP, NOP, Increment(3), BranchTo(0x14, 0x20), NOP, NOP, Increment(4),
	          NOP, JR_RA, NOP});
	auto& state = machine.cpu->state;
	machine.cpu->breakpoints.insert(0x24);

	// The first block of a call runs whatever the breakpoints say.
	state.pc = 0x20;
	state.gpr[31].w[0] = 0x1000;
	executor.Execute(1);
	EXPECT_EQ(1u, state.gpr[4].w[0]);
	EXPECT_EQ(0x1000u, state.pc);

	// A breakpoint on any instruction of the next block ends the call before it.
	state.pc = 0;
	executor.Execute(100);
	EXPECT_EQ(1u, state.gpr[2].w[0]);
	EXPECT_EQ(1u, state.gpr[3].w[0]);
	EXPECT_EQ(1u, state.gpr[4].w[0]);
	EXPECT_EQ(0x20u, state.pc);
	EXPECT_TRUE(executor.MustBreak());

	// Without a block at the PC only the PC itself counts.
	state.pc = 0x400;
	EXPECT_FALSE(executor.MustBreak());
	machine.cpu->breakpoints.insert(0x400);
	EXPECT_TRUE(executor.MustBreak());
}

TEST_F(MipsExecutorTest, IllegalInstructionLeavesTheBlockUncompiled)
{
	Write(0, {Increment(2), 0x4C000000, JR_RA, NOP});
	machine.cpu->state.pc = 0;
	for(int attempt = 0; attempt < 2; attempt++)
	{
		try
		{
			executor.Execute(100);
			FAIL() << "nothing thrown";
		}
		catch(const std::runtime_error& error)
		{
			EXPECT_STREQ("Illegal instruction.", error.what());
		}
		CBasicBlock* block = executor.FindBlockStartingAt(0);
		ASSERT_NE(nullptr, block);
		EXPECT_FALSE(block->IsCompiled());
		EXPECT_EQ(0u, machine.cpu->state.gpr[2].w[0]);
	}
}

TEST_F(MipsExecutorTest, CoprocessorInstructionsOfAContextWithoutCoprocessorsAreIllegal)
{
	// MFC0 t0, Status
	Write(0, {0x40086000, JR_RA, NOP});
	machine.cpu->state.pc = 0;
	EXPECT_THROW(executor.Execute(100), std::runtime_error);
}

namespace
{
	// The top 64 KiB of the address space, mapped for code.
	class MipsExecutorTopTest : public MipsExecutorTest
	{
	protected:
		static constexpr uint32_t TOP_BASE = 0xFFFF0000;

		MipsExecutorTopTest()
		    : top(0x10000 / 4, NOP)
		{
			for(auto map : {CMemoryMap::MAP_READ, CMemoryMap::MAP_WRITE, CMemoryMap::MAP_INSTRUCTION})
			{
				// Key 1: after the RAM's, which it would replace under the same key.
				machine.cpu->memoryMap->InsertMemoryRegion(map, TOP_BASE, 0xFFFFFFFF,
				                                           reinterpret_cast<uint8_t*>(top.data()), 1);
			}
		}

		void WriteTop(uint32_t address, uint32_t word)
		{
			top[(address - TOP_BASE) / 4] = word;
		}

		// Every block of the executor, which must all lie in the top region.
		BlockList TopBlocks()
		{
			BlockList blocks;
			for(uint64_t address = TOP_BASE; address <= 0xFFFFFFFC; address += 4)
			{
				if(CBasicBlock* block = executor.FindBlockStartingAt(static_cast<uint32_t>(address)))
				{
					blocks.emplace_back(block->GetBeginAddress(), block->GetEndAddress());
				}
			}
			EXPECT_EQ(blocks.size(), executor.GetBlockCount()) << "blocks outside the top region";
			return blocks;
		}

		std::vector<uint32_t> top;
	};

	struct TOP_CASE
	{
		const char* name;
		uint32_t start;
		std::vector<std::pair<uint32_t, uint32_t>> words; // address, word; NOP elsewhere
		bool warns;
		BlockList expected;
	};

	const TOP_CASE g_topCases[] = {
	    // No JR RA up to the last word: the function ends there.
	    {"NoReturnBeforeTheLastWord", 0xFFFFBDE0, {}, true, {{0xFFFFBDE0, 0xFFFFFFFC}}},
	    {"ReturnBeforeTheLastWord", 0xFFFFFF00, {{0xFFFFFFF8, JR_RA}}, false, {{0xFFFFFF00, 0xFFFFFFFC}}},
	    // Its delay slot would lie beyond the address space.
	    {"ReturnAtTheLastWord", 0xFFFFFF00, {{0xFFFFFFFC, JR_RA}}, false, {{0xFFFFFF00, 0xFFFFFFFC}}},
	    // The branch on the last word cuts at its target; after its delay
	    // slot there is no address left to cut at.
	    {"BranchOnTheLastWord",
	     0xFFFFFFF0,
	     {{0xFFFFFFFC, BranchTo(0xFFFFFFFC, 0xFFFFFFF4)}},
	     true,
	     {{0xFFFFFFF0, 0xFFFFFFF0}, {0xFFFFFFF4, 0xFFFFFFFC}}},
	};
}

TEST_F(MipsExecutorTopTest, FunctionsEndAtTheLastWordOfTheAddressSpace)
{
	for(const TOP_CASE& topCase : g_topCases)
	{
		SCOPED_TRACE(topCase.name);
		executor.Clear();
		std::fill(top.begin(), top.end(), NOP);
		for(const auto& word : topCase.words)
		{
			WriteTop(word.first, word.second);
		}
		testing::internal::CaptureStdout();
		executor.PartitionFunction(topCase.start);
		EXPECT_EQ(topCase.warns ? "MipsExecutor: Warning. Found no JR after a big distance.\r\n" : "",
		          testing::internal::GetCapturedStdout());
		EXPECT_EQ(topCase.expected, TopBlocks());
	}
}

TEST_F(MipsExecutorTest, UnmappedCodeAtTheTopEndsAtTheLastWord)
{
	// Nothing is mapped there: every word reads 0xCCCCCCCC, none a JR RA.
	testing::internal::CaptureStdout();
	executor.PartitionFunction(0xFFFFBDE0);
	testing::internal::GetCapturedStdout();
	CBasicBlock* block = executor.FindBlockStartingAt(0xFFFFBDE0);
	ASSERT_NE(nullptr, block);
	EXPECT_EQ(0xFFFFFFFCu, block->GetEndAddress());
	EXPECT_EQ(1u, executor.GetBlockCount());
	EXPECT_EQ(nullptr, executor.FindBlockAt(0));
	EXPECT_EQ(nullptr, executor.FindBlockAt(0x0000BDE4));
}

TEST_F(MipsExecutorTest, ARangeThatWrapsIsNoBlock)
{
	executor.CreateBlock(0xFFFFBDE0, 0x0000BDE0);
	EXPECT_EQ(0u, executor.GetBlockCount());
	EXPECT_EQ(nullptr, executor.FindBlockAt(0xFFFFBDE0));
	EXPECT_EQ(nullptr, executor.FindBlockAt(0x0000BDE0));
}

TEST_F(MipsExecutorTopTest, RunningAtTheTopThenAtTheWrappedAddress)
{
	auto& state = machine.cpu->state;
	state.pc = 0xFFFFBDE0;
	int left = 0;
	testing::internal::CaptureStdout();
	EXPECT_NO_THROW(left = executor.Execute(1));
	testing::internal::GetCapturedStdout();
	// One block of (0xFFFFFFFC - 0xFFFFBDE0) / 4 + 1 = 4232 NOPs; the PC
	// then wraps round to 0 as the processor's does.
	EXPECT_EQ(1 - 4232, left);
	EXPECT_EQ(0u, state.pc);
	EXPECT_EQ((BlockList{{0xFFFFBDE0, 0xFFFFFFFC}}), TopBlocks());

	// A jump to where the wrapped function would have gone on: it gets a
	// block of its own. (Checked before running: a block reaching up to the
	// top from here would take seconds to compile.)
	Write(0xBDE4, {Increment(2), JR_RA, NOP});
	ASSERT_EQ(nullptr, executor.FindBlockAt(0xBDE4));
	state.pc = 0xBDE4;
	state.gpr[2].w[0] = 5;
	state.gpr[31].w[0] = 0x100;
	EXPECT_EQ(1 - 3, executor.Execute(1));
	EXPECT_EQ(6u, state.gpr[2].w[0]);
	EXPECT_EQ(0x100u, state.pc);
	CBasicBlock* block = executor.FindBlockStartingAt(0xBDE4);
	ASSERT_NE(nullptr, block);
	EXPECT_EQ(0xBDECu, block->GetEndAddress());
	EXPECT_EQ(2u, executor.GetBlockCount());
}

// A host write drops the blocks whose code it overlaps, compared without
// the segment bits; the blocks beside it stay.
TEST_F(MipsExecutorTest, HostWritesDropTheBlocksTheyOverlap)
{
	executor.CreateBlock(0x100, 0x10C);
	executor.CreateBlock(0x110, 0x11C);
	executor.CreateBlock(0x80000120, 0x8000012C);
	executor.CreateBlock(0x200, 0x20C);
	CBasicBlock* first = executor.FindBlockStartingAt(0x100);
	first->nextBlock = executor.FindBlockStartingAt(0x110);
	// Bytes 0x10F-0x110 touch the first two blocks; 0x120 the kernel-segment one.
	executor.ClearBlocksInRange(0x8000010F, 2);
	EXPECT_EQ((BlockList{{0x200, 0x20C}}), Blocks(0x100, 0x200));
	EXPECT_NE(nullptr, executor.FindBlockStartingAt(0x80000120));
	executor.ClearBlocksInRange(0x120, 0);
	EXPECT_EQ(2u, executor.GetBlockCount());
	executor.ClearBlocksInRange(0xA0000120, 1);
	EXPECT_EQ(nullptr, executor.FindBlockStartingAt(0x80000120));
	EXPECT_EQ((BlockList{{0x200, 0x20C}}), Blocks(0x100, 0x200));
	executor.ClearBlocksInRange(0x1F0, 0x10);
	EXPECT_EQ(1u, executor.GetBlockCount());
}
