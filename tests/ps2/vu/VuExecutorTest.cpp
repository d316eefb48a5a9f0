/*
 * Checks how CVuExecutor cuts micro memory into basic blocks and when it stops running them. Tests
 * write instruction pairs into a fresh CVuMachine, then either partition from an address and
 * compare the block bounds, or run the code and look at the state left. A bound pair holds the
 * addresses of the first and last word, so a block ending with the pair at 0x18 ends at 0x1C.
 */
#include <gtest/gtest.h>
#include "VuMachine.h"

using namespace VuCode;

namespace
{
	typedef std::vector<std::pair<uint32_t, uint32_t>> BLOCKS;
}

TEST(VuExecutorTest, ABranchCutsAfterItsDelayPairAndAtItsTarget)
{
	CVuMachine machine;
	// IBNE VI0, VI0 at 0x40 to 0x20 (never taken); the E bit at 0x64.
	machine.Write(0x40, {{Lower(0x29, 0, 0, 0, Offset(0x40, 0x20)), UPPER_NOP}});
	machine.Write(0x60, {{LOWER_NOP, E_BIT | UPPER_NOP}, {LOWER_NOP, UPPER_NOP}});
	machine.executor.PartitionFunction(0);
	// The target 0x20 starts a block, the branch's delay pair at 0x48 ends it, and the E bit's
	// delay pair at 0x68 ends the last.
	EXPECT_EQ((BLOCKS{{0, 0x1C}, {0x20, 0x4C}, {0x50, 0x6C}}), machine.Blocks());
}

TEST(VuExecutorTest, WithoutAnEBitTheLastBlockEndsWithMicroMemory)
{
	CVuMachine machine;
	for(uint32_t address = 0; address < CVuMachine::MEMORY_SIZE; address += 8)
	{
		machine.Write(address, {{LOWER_NOP, UPPER_NOP}});
	}
	machine.executor.PartitionFunction(0x100);
	EXPECT_EQ((BLOCKS{{0x100, 0x3FFC}}), machine.Blocks());
}

TEST(VuExecutorTest, AnExistingBlockInsideTheRangeKeepsItsBounds)
{
	CVuMachine machine;
	machine.Write(0x30, {{LOWER_NOP, E_BIT | UPPER_NOP}, {LOWER_NOP, UPPER_NOP}});
	machine.executor.PartitionFunction(0x10);
	EXPECT_EQ((BLOCKS{{0x10, 0x3C}}), machine.Blocks());
	machine.executor.PartitionFunction(0);
	// The new block stops at 0x0C because 0x10 already starts one.
	EXPECT_EQ((BLOCKS{{0, 0x0C}, {0x10, 0x3C}}), machine.Blocks());
}

TEST(VuExecutorTest, ATargetInsideTheDelayPairDoesNotSplitTheBranch)
{
	CVuMachine machine;
	// B at 0x10 to 0x18, its own delay pair.
	machine.Write(0x10, {{Lower(0x20, 0, 0, 0, Offset(0x10, 0x18)), UPPER_NOP}});
	machine.Write(0x30, {{LOWER_NOP, E_BIT | UPPER_NOP}, {LOWER_NOP, UPPER_NOP}});
	machine.executor.PartitionFunction(0);
	// A cut at 0x18 would part the branch from its delay pair.
	EXPECT_EQ((BLOCKS{{0, 0x1C}, {0x20, 0x3C}}), machine.Blocks());
}

TEST(VuExecutorTest, TheEndFlagStopsExecuteAndTheQuotaIsLeft)
{
	CVuMachine machine;
	machine.Write(0, {{LOWER_NOP, E_BIT | UPPER_NOP}, {LOWER_NOP, UPPER_NOP}, {0x10010005, UPPER_NOP}});
	machine.cpu->state.pc = 0;
	int left = machine.executor.Execute(5000);
	EXPECT_EQ(5000 - 4, left); // one block of four words
	EXPECT_EQ(1U, machine.cpu->state.hasException);
	EXPECT_EQ(0x10U, machine.cpu->state.pc);
	EXPECT_NE(5U, machine.cpu->state.vi[1]);
}

TEST(VuExecutorTest, ClearDropsTheBlocks)
{
	CVuMachine machine;
	machine.Write(0, {{LOWER_NOP, E_BIT | UPPER_NOP}, {LOWER_NOP, UPPER_NOP}});
	machine.Run(0);
	EXPECT_EQ(1U, machine.executor.GetBlockCount());
	machine.executor.Clear();
	EXPECT_EQ(0U, machine.executor.GetBlockCount());
}
