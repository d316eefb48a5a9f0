/*
 * Runs the IOP's root counters against a real interrupt controller and checks what their
 * registers, remainders and raised lines show. A table drives the first test: each row builds a
 * new pair, writes mode, target and start count, feeds ticks through Update, then compares count,
 * remainder and status. The second test covers register widths, addresses that hold nothing, and
 * Reset.
 */
#include <gtest/gtest.h>
#include <vector>
#include "iop/Intc.h"
#include "iop/RootCounters.h"

using Iop::CIntc;
using Iop::CRootCounters;

namespace
{
	// Counters lie 0x10 apart, so counter 2's registers start at REGISTER_BASE + 0x20.
	uint32_t ModeAddress(unsigned int counter)
	{
		return CRootCounters::REGISTER_BASE + 0x10 * counter + CRootCounters::OFFSET_MODE;
	}

	uint32_t TargetAddress(unsigned int counter)
	{
		return CRootCounters::REGISTER_BASE + 0x10 * counter + CRootCounters::OFFSET_TARGET;
	}

	uint32_t CountAddress(unsigned int counter)
	{
		return CRootCounters::REGISTER_BASE + 0x10 * counter + CRootCounters::OFFSET_COUNT;
	}
}

TEST(IopRootCountersTest, CountsThroughTheDividerToTheLimit)
{
	struct CASE
	{
		unsigned int counter;
		uint32_t mode;
		uint32_t target;
		uint32_t startCount;
		std::vector<uint32_t> ticks;
		uint32_t count;
		uint32_t remainder;
		uint64_t lines;
	};
	const CASE cases[] = {
	    // 808 / 8 = 101 reaches 100: wraps to 1 and raises line 4.
	    {0, 0x58, 100, 0, {808}, 1, 0, 1ULL << 4},
	    // 805 leaves 100 and 5 over; the 5 join the next 3 for one more.
	    {0, 0x58, 100, 0, {805, 3}, 1, 0, 1ULL << 4},
	    {0, 0x58, 100, 0, {13}, 1, 5, 0},
	    // Without repeat, or without interrupt, the wrap is silent.
	    {0, 0x48, 100, 0, {808}, 1, 0, 0},
	    {0, 0x18, 100, 0, {808}, 1, 0, 0},
	    // No target: the limit is 0xFFFF; 0xFFF0 + 32 = 0x10010 - 0xFFFF.
	    {0, 0x00, 100, 0xFFF0, {0x100}, 0x11, 0, 0},
	    {0, 0x00, 100, 0, {13, 3}, 2, 0, 0},
	    {1, 0x58, 100, 0, {808}, 1, 0, 1ULL << 5},
	    {2, 0x58, 100, 0, {808}, 1, 0, 1ULL << 6},
	    // Mode bit 0 holds counter 2 still, remainder included.
	    {2, 0x59, 100, 0, {808, 5}, 0, 0, 0},
	    {3, 0x58, 100, 0, {808}, 1, 0, 1ULL << 7},
	};
	for(const auto& test : cases)
	{
		SCOPED_TRACE(testing::Message() << "counter " << test.counter << " mode " << test.mode);
		CIntc intc;
		CRootCounters counters(intc);
		counters.WriteRegister(ModeAddress(test.counter), test.mode);
		counters.WriteRegister(TargetAddress(test.counter), test.target);
		// Written last, so counting begins here whatever the mode and target writes do to the
		// count.
		counters.WriteRegister(CountAddress(test.counter), test.startCount);
		for(uint32_t ticks : test.ticks)
			counters.Update(ticks);
		EXPECT_EQ(test.count, counters.ReadRegister(CountAddress(test.counter)));
		// Ticks short of a whole divider step are kept: 13 = 8 + 5 gives count 1, remainder 5.
		EXPECT_EQ(test.remainder, counters.GetCounter(test.counter).remainder);
		// Compares all 64 status bits, so a line raised by another counter fails the row too.
		EXPECT_EQ(test.lines, intc.GetStatus());
	}
}

TEST(IopRootCountersTest, RegistersAndReset)
{
	CIntc intc;
	CRootCounters counters(intc);
	// Count and target keep 16 bits, 0x12345 reading back as 0x2345, while mode keeps the bits
	// above them.
	counters.WriteRegister(CountAddress(1), 0x12345);
	counters.WriteRegister(ModeAddress(1), 0x12345);
	counters.WriteRegister(TargetAddress(1), 0x6789A);
	EXPECT_EQ(0x2345U, counters.ReadRegister(CountAddress(1)));
	EXPECT_EQ(0x12345U, counters.ReadRegister(ModeAddress(1)));
	EXPECT_EQ(0x789AU, counters.ReadRegister(TargetAddress(1)));
	EXPECT_EQ(0U, counters.ReadRegister(CountAddress(1) + 0xC));
	EXPECT_EQ(0U, counters.ReadRegister(CRootCounters::REGISTER_END));
	// Three ticks are under the divider of 8, so they stay in the remainder for Reset to clear.
	counters.Update(3);
	EXPECT_EQ(3U, counters.GetCounter(0).remainder);
	counters.Reset();
	EXPECT_EQ(0U, counters.ReadRegister(ModeAddress(1)));
	EXPECT_EQ(0U, counters.ReadRegister(CountAddress(1)));
	for(unsigned int i = 0; i < CRootCounters::COUNTER_COUNT; i++)
	{
		EXPECT_EQ(8U, counters.GetCounter(i).divider);
		EXPECT_EQ(0U, counters.GetCounter(i).remainder);
	}
}
