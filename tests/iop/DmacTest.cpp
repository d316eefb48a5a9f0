/*
 * Drives the IOP's DMA controller through its registers and watches what comes out: the blocks
 * handed to a channel's receiver, the registers read back and the interrupt lines raised. A
 * transfer runs inside the write that sets bit 24 of a channel's control register, so address and
 * block count have to be written first and results can be checked right after it.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include "iop/Dmac.h"
#include "iop/Intc.h"

using Iop::CDmac;
using Iop::CIntc;

namespace
{
	struct BLOCK
	{
		uint32_t offset;
		uint32_t size;
		uint32_t count;
	};

	class IopDmacTest : public testing::Test
	{
	protected:
		IopDmacTest()
		    : m_ram(CDmac::RAM_SIZE)
		    , m_dmac(m_ram.data(), m_intc)
		{
		}

		// Records each call and takes at most m_takeLimit blocks in all.
		void Listen(unsigned int channel)
		{
			// Stores the offset into RAM, not the pointer, so tests can compare against plain
			// addresses. The limit runs down across calls; once it reaches 0 the receiver takes
			// nothing.
			m_dmac.SetReceiver(channel,
			                   [this](const uint8_t* data, uint32_t size, uint32_t count) -> uint32_t
			                   {
				                   m_blocks.push_back({static_cast<uint32_t>(data - m_ram.data()), size, count});
				                   uint32_t taken = std::min(count, m_takeLimit);
				                   m_takeLimit -= taken;
				                   return taken;
			                   });
		}

		// Declared before m_dmac, whose constructor is given both the RAM pointer and the
		// interrupt controller.
		std::vector<uint8_t> m_ram;
		CIntc m_intc;
		CDmac m_dmac;
		std::vector<BLOCK> m_blocks;
		uint32_t m_takeLimit = ~0U;
	};
}

// The low 24 bits take the written value; the top byte keeps just the flags not written as one.
// 0x91000000 written with 0x01000055 gives 0x91 & ~0x01 = 0x90, hence 0x90000055.
TEST_F(IopDmacTest, DicrKeepsLowBitsAndAcknowledgesFlagsWrittenAsOne)
{
	struct CASE
	{
		uint32_t before;
		uint32_t written;
		uint32_t after;
	};
	const CASE cases[] = {
	    {0x81800010, 0x81000000, 0x00000000}, {0x91000000, 0x01000055, 0x90000055},
	    {0x10000000, 0x00FFFFFF, 0x10FFFFFF}, {0xFF123456, 0x00000000, 0xFF000000},
	    {0x00000000, 0xFF000000, 0x00000000},
	};
	for(const auto& test : cases)
	{
		// Set directly, since a register write can clear flags but not raise them, as the last
		// case shows.
		m_dmac.SetDicr(test.before);
		m_dmac.WriteRegister(CDmac::DICR, test.written);
		EXPECT_EQ(test.after, m_dmac.ReadRegister(CDmac::DICR)) << std::hex << test.before << " " << test.written;
	}
}

TEST_F(IopDmacTest, ChannelCompletionRaisesItsLines)
{
	struct CASE
	{
		unsigned int channel;
		uint32_t base;
		uint32_t dicr;
		uint64_t lines;
	};
	const CASE cases[] = {
	    {4, CDmac::CHANNEL4_BASE, 0x10000000, (1ULL << 3) | (1ULL << 36)},
	    {8, CDmac::CHANNEL8_BASE, 0x00000000, (1ULL << 3) | (1ULL << 40)},
	};
	for(const auto& test : cases)
	{
		SCOPED_TRACE(test.channel);
		m_intc.Reset();
		m_dmac.Reset();
		m_blocks.clear();
		Listen(test.channel);
		m_dmac.WriteRegister(test.base + 0x0, 0x00001000);
		// 2 blocks of 16 words.
		m_dmac.WriteRegister(test.base + 0x4, 0x00020010);
		m_dmac.WriteRegister(test.base + 0x8, 0x01000201);
		ASSERT_EQ(2U, m_blocks.size());
		EXPECT_EQ(0x1000U, m_blocks[0].offset);
		EXPECT_EQ(64U, m_blocks[0].size);
		EXPECT_EQ(1U, m_blocks[0].count);
		EXPECT_EQ(0x1040U, m_blocks[1].offset);
		EXPECT_EQ(64U, m_blocks[1].size);
		// On completion the start bit is cleared and the block count has run down to 0, but the
		// block size and the source address stay as written.
		EXPECT_EQ(0x00000201U, m_dmac.ReadRegister(test.base + 0x8));
		EXPECT_EQ(0x00000010U, m_dmac.ReadRegister(test.base + 0x4));
		EXPECT_EQ(0x00001000U, m_dmac.ReadRegister(test.base + 0x0));
		EXPECT_EQ(test.dicr, m_dmac.ReadRegister(CDmac::DICR));
		EXPECT_EQ(test.lines, m_intc.GetStatus());
	}
}

TEST_F(IopDmacTest, SourceIsMaskedToRamAndBlocksClippedAtItsEnd)
{
	Listen(4);
	m_dmac.WriteRegister(CDmac::CHANNEL4_BASE + 0x0, 0xA01FFFE0);
	m_dmac.WriteRegister(CDmac::CHANNEL4_BASE + 0x4, 0x00020010);
	m_dmac.WriteRegister(CDmac::CHANNEL4_BASE + 0x8, 0x01000000);
	ASSERT_EQ(2U, m_blocks.size());
	// 0x200000 - 0x1FFFE0 = 32 bytes; the next block starts past the end,
	// at 0x200020, which wraps to 0x20.
	EXPECT_EQ(0x1FFFE0U, m_blocks[0].offset);
	// The address still advances by the full 64 bytes, so the 32 bytes cut off here are dropped,
	// not fetched from the start of RAM.
	EXPECT_EQ(32U, m_blocks[0].size);
	EXPECT_EQ(0x20U, m_blocks[1].offset);
	EXPECT_EQ(64U, m_blocks[1].size);
	EXPECT_EQ(0U, m_dmac.ReadRegister(CDmac::CHANNEL4_BASE + 0x8));
}

// The first call takes one of three blocks and the second takes none, which ends the transfer with
// two blocks left, the start bit still set and no interrupt raised.
TEST_F(IopDmacTest, AReceiverTakingPartStopsTheChannelStarted)
{
	Listen(8);
	m_takeLimit = 1;
	m_dmac.WriteRegister(CDmac::CHANNEL8_BASE + 0x4, 0x00030010);
	m_dmac.WriteRegister(CDmac::CHANNEL8_BASE + 0x8, 0x01000201);
	EXPECT_EQ(2U, m_blocks.size());
	EXPECT_EQ(0x00020010U, m_dmac.ReadRegister(CDmac::CHANNEL8_BASE + 0x4));
	EXPECT_EQ(0x01000201U, m_dmac.ReadRegister(CDmac::CHANNEL8_BASE + 0x8));
	EXPECT_EQ(0ULL, m_intc.GetStatus());
	EXPECT_EQ(0U, m_dmac.GetDicr());
}

TEST_F(IopDmacTest, RegistersOfTheControllerAndChannels)
{
	Listen(4);
	const uint32_t bcr = CDmac::CHANNEL4_BASE + 0x4;
	m_dmac.WriteRegister(bcr, 0x00030010);
	// A write at offset 2 replaces the upper half, the block count, and leaves the block size
	// alone.
	m_dmac.WriteRegister(bcr + 2, 5);
	EXPECT_EQ(0x00050010U, m_dmac.ReadRegister(bcr));
	// Without bit 24 nothing moves.
	m_dmac.WriteRegister(CDmac::CHANNEL4_BASE + 0x8, 0x00000201);
	EXPECT_TRUE(m_blocks.empty());
	EXPECT_EQ(0U, m_dmac.ReadRegister(CDmac::CHANNEL4_BASE + 0xC));
	m_dmac.WriteRegister(CDmac::DPCR, 0x07654321);
	EXPECT_EQ(0x07654321U, m_dmac.ReadRegister(CDmac::DPCR));
	// Channel 1 does not exist.
	m_dmac.WriteRegister(0x1F801090, 0x1234);
	EXPECT_EQ(0U, m_dmac.ReadRegister(0x1F801090));
	EXPECT_EQ(nullptr, m_dmac.GetChannel(1));
	ASSERT_NE(nullptr, m_dmac.GetChannel(8));
	EXPECT_EQ(CDmac::CHANNEL8_BASE, m_dmac.GetChannel(8)->GetBaseAddress());
	m_dmac.Reset();
	EXPECT_EQ(0U, m_dmac.ReadRegister(bcr));
	EXPECT_EQ(0U, m_dmac.ReadRegister(CDmac::DPCR));
}
