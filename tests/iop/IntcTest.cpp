/*
 * Checks the IOP interrupt controller through its status and mask registers, each covering 64
 * lines as two 32-bit halves. The tests raise lines, then read or write one half and look at the
 * other, which must stay as it was. Each builds its own controller, so nothing carries over.
 */
#include <gtest/gtest.h>
#include "iop/Intc.h"

using Iop::CIntc;

TEST(IopIntcTest, LinesAppearInTheirHalves)
{
	CIntc intc;
	intc.AssertLine(3);
	intc.AssertLine(36);
	EXPECT_EQ(0x8U, intc.ReadRegister(CIntc::STATUS0));
	EXPECT_EQ(0x10U, intc.ReadRegister(CIntc::STATUS1));
	EXPECT_EQ(0x0000001000000008ULL, intc.GetStatus());
	EXPECT_TRUE(intc.IsLineRaised(36));
	EXPECT_FALSE(intc.IsLineRaised(4));
	EXPECT_EQ(0U, intc.ReadRegister(0x1F801084));
	intc.Reset();
	EXPECT_EQ(0ULL, intc.GetStatus());
}

TEST(IopIntcTest, WritingStatusAcknowledgesTheZeroBitsOnly)
{
	CIntc intc;
	for(unsigned int line : {2, 3, 4, 35})
		intc.AssertLine(line);
	intc.WriteRegister(CIntc::STATUS0, 0xFFFFFFF7);
	EXPECT_EQ(0x14U, intc.ReadRegister(CIntc::STATUS0));
	EXPECT_EQ(0x8U, intc.ReadRegister(CIntc::STATUS1));
	intc.WriteRegister(CIntc::STATUS1, 0xFFFFFFF7);
	EXPECT_EQ(0x14U, intc.ReadRegister(CIntc::STATUS0));
	EXPECT_EQ(0U, intc.ReadRegister(CIntc::STATUS1));
}

TEST(IopIntcTest, MaskIsReplacedAndGatesPending)
{
	CIntc intc;
	intc.WriteRegister(CIntc::MASK0, 0x8);
	intc.WriteRegister(CIntc::MASK1, 0x100);
	EXPECT_EQ(0x0000010000000008ULL, intc.GetMask());
	intc.AssertLine(4);
	EXPECT_FALSE(intc.HasPendingInterrupt());
	intc.AssertLine(40);
	EXPECT_TRUE(intc.HasPendingInterrupt());
	intc.WriteRegister(CIntc::MASK1, 0);
	EXPECT_FALSE(intc.HasPendingInterrupt());
	EXPECT_EQ(0x8U, intc.ReadRegister(CIntc::MASK0));
	intc.WriteRegister(CIntc::MASK0, 0x10);
	EXPECT_EQ(0x10U, intc.ReadRegister(CIntc::MASK0));
	EXPECT_TRUE(intc.HasPendingInterrupt());
}
