/*
 * Feeds GIF packets to a CGIF, from a block or by DMA address, and compares the register writes
 * and image data that arrive at a stub GS handler. Tag and CPacket build the quadwords, Process
 * runs one call over them, and Writes waits for the GS thread before it joins what was recorded.
 * The parser keeps an open tag and the Q value between calls, so several tests cut a packet in two
 * or run two in a row on the same m_gif. Recorded events pile up until a test clears them, which
 * is why later expectations often repeat earlier writes.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <vector>
#include "ps2/ee/GIF.h"
#include "tests/gs/GSHandlerStub.h"

using TestSupport::CGSHandlerStub;
typedef CGSHandler::RegisterWrite RegisterWrite;
typedef CGSHandlerStub::EVENT EVENT;

namespace
{
	enum
	{
		RAMSIZE = 0x2000000,
		SPRSIZE = 0x4000,
	};

	// Builds the low half of a GIF tag: loop count from bit 0, end of packet at 15, PRE at 46,
	// PRIM from 47, format from 58, register count from 60. The high half holds the register
	// descriptors, four bits each, lowest first. Nothing is masked, so a PRIM wider than ten bits
	// spills into bit 57, and sixteen registers must be passed as 0.
	uint64_t Tag(uint32_t nloop, bool eop, uint32_t flg, uint32_t nreg, bool pre = false, uint32_t prim = 0)
	{
		return nloop | (eop ? 0x8000ULL : 0) | (pre ? (1ULL << 46) : 0) | (static_cast<uint64_t>(prim) << 47) |
		       (static_cast<uint64_t>(flg) << 58) | (static_cast<uint64_t>(nreg) << 60);
	}

	// Builds packets quadword by quadword.
	class CPacket
	{
	public:
		CPacket& Qword(uint64_t low, uint64_t high)
		{
			m_data.push_back(low);
			m_data.push_back(high);
			return *this;
		}
		// Words are given in memory order, w0 at the lowest address.
		CPacket& Words(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3)
		{
			return Qword(w0 | (static_cast<uint64_t>(w1) << 32), w2 | (static_cast<uint64_t>(w3) << 32));
		}
		// Layout for descriptor 0xE: the value in the low half, the target register's number in
		// the high half.
		CPacket& AD(uint8_t reg, uint64_t value)
		{
			return Qword(value, reg);
		}
		uint32_t Size() const
		{
			return static_cast<uint32_t>(m_data.size() * 8);
		}
		const uint8_t* Data() const
		{
			return reinterpret_cast<const uint8_t*>(m_data.data());
		}
		void CopyTo(uint8_t* memory) const
		{
			memcpy(memory, Data(), Size());
		}

	private:
		std::vector<uint64_t> m_data;
	};

	class GIFTest : public ::testing::Test
	{
	protected:
		// The GIF asks for its handler through a callback, which also allows a test to supply
		// none. Both memories start zeroed, and m_gif is declared last so that it is destroyed
		// before what it points to.
		GIFTest()
		    : m_ram(new uint8_t[RAMSIZE]())
		    , m_spr(new uint8_t[SPRSIZE]())
		    , m_gs(new CGSHandlerStub())
		    , m_gif([this]() { return m_gs.get(); }, m_ram.get(), RAMSIZE, m_spr.get(), SPRSIZE)
		{
		}

		// Offers the whole packet in one call and returns the bytes consumed, which is less than
		// the size if an earlier tag ends the packet.
		uint32_t Process(const CPacket& packet)
		{
			return m_gif.ProcessPacket(packet.Data(), packet.Size(), 0, packet.Size());
		}

		// Every register write the GS thread received, in order.
		std::vector<RegisterWrite> Writes()
		{
			// The GS thread fills the event list, so it must be idle before the list is read.
			m_gs->Sync();
			std::vector<RegisterWrite> result;
			for(const auto& event : m_gs->events)
			{
				result.insert(result.end(), event.writes.begin(), event.writes.end());
			}
			return result;
		}

		std::unique_ptr<uint8_t[]> m_ram;
		std::unique_ptr<uint8_t[]> m_spr;
		std::unique_ptr<CGSHandlerStub> m_gs;
		CGIF m_gif;
	};
}

TEST_F(GIFTest, TransferRegistersReachTheGSBeforeTheImage)
{
	CPacket packet;
	// The first tag lacks the end-of-packet bit, so the same call goes on into the image tag and
	// consumes all 7 quadwords.
	packet.Qword(Tag(4, false, CGIF::FLG_PACKED, 1), 0xE)
	    .AD(CGSHandler::GS_REG_BITBLTBUF, 0x0001000000000000ULL)
	    .AD(CGSHandler::GS_REG_TRXPOS, 0)
	    .AD(CGSHandler::GS_REG_TRXREG, 4 | (1ULL << 32))
	    .AD(CGSHandler::GS_REG_TRXDIR, 0)
	    .Qword(Tag(1, true, CGIF::FLG_IMAGE, 0), 0)
	    .Qword(0x4444444433333333ULL, 0x2222222211111111ULL);
	EXPECT_EQ(Process(packet), packet.Size());
	m_gs->Sync();
	// The four register writes arrive as one event ahead of the image, which needs them to know
	// where its pixels go.
	ASSERT_EQ(m_gs->events.size(), 2u);
	EXPECT_EQ(m_gs->events[0].kind, EVENT::WRITES);
	EXPECT_EQ(
	    m_gs->events[0].writes,
	    (std::vector<RegisterWrite>{{0x50, 0x0001000000000000ULL}, {0x51, 0}, {0x52, 4 | (1ULL << 32)}, {0x53, 0}}));
	EXPECT_EQ(m_gs->events[1].kind, EVENT::IMAGE);
	EXPECT_EQ(m_gs->events[1].image, std::vector<uint8_t>(packet.Data() + 96, packet.Data() + 112));
	// The GS took the pixels as the transfer's.
	uint32_t word;
	// The second 32-bit pixel of the image sits at byte 4. The transfer is 4 by 1 pixels, so one
	// quadword completes it and no size is left.
	memcpy(&word, m_gs->Ram() + 4, 4);
	EXPECT_EQ(word, 0x44444444u);
	EXPECT_EQ(m_gs->Transfer().size, 0u);
}

TEST_F(GIFTest, PackedDescriptorsBecomeRegisterWrites)
{
	// Descriptors 7-D and F are skipped.
	CPacket packet;
	// A register count of 0 stands for sixteen, and the descriptor digits are used from the right,
	// so the quadwords below match descriptors 0 to F in order.
	packet.Qword(Tag(1, true, CGIF::FLG_PACKED, 0), 0xFEDCBA9876543210ULL)
	    .Words(0x7FF, 0xAAAA, 0xBBBB, 0xCCCC)                  // 0 PRIM
	    .Words(0x1FF, 0x2EE, 0x3DD, 0x4CC)                     // 1 RGBAQ
	    .Words(0x3F800000, 0x40000000, 0x40400000, 0x1234)     // 2 ST, Q = 3.0
	    .Words(0xFFFF, 0x12345, 0x1, 0x2)                      // 3 UV
	    .Words(0x12345, 0x6789A, 0xABCDEF12, 0x00000FF3)       // 4 XYZF2
	    .Words(0x11111, 0x22222, 0x33333333, 0x00007FFF)       // 5 XYZ2
	    .Words(0x55555555, 0x66666666, 0x77777777, 0x88888888) // 6 TEX0_1
	    .Words(1, 2, 3, 4)                                     // 7
	    .Words(1, 2, 3, 4)                                     // 8
	    .Words(1, 2, 3, 4)                                     // 9
	    .Words(1, 2, 3, 4)                                     // A
	    .Words(1, 2, 3, 4)                                     // B
	    .Words(1, 2, 3, 4)                                     // C
	    .Words(1, 2, 3, 4)                                     // D
	    .Words(0x9ABCDEF0, 0x12345678, 0x0000013D, 0xFFFF)     // E A+D, register 0x3D
	    .Words(1, 2, 3, 4);                                    // F
	EXPECT_EQ(Process(packet), packet.Size());
	// Fields are cut to their widths: colour 0x1FF becomes 0xFF, and UV 0xFFFF becomes 0x7FFF. For
	// XYZF2, Z is 0xABCDEF12 shifted right by 4 and cut to 24 bits, 0xBCDEF1, and fog is 0xFF3
	// shifted by 4, 0xFF. The A+D register number is the low byte of 0x13D.
	EXPECT_EQ(Writes(), (std::vector<RegisterWrite>{
	                        {0x00, 0x7FF},
	                        {0x01, 0xCCDDEEFFULL}, // Q is still 0 here
	                        {0x02, 0x400000003F800000ULL},
	                        {0x03, 0x7FFF | (0x2345 << 16)},
	                        {0x04, 0x2345 | (0x789AULL << 16) | (0xBCDEF1ULL << 32) | (0xFFULL << 56)},
	                        {0x05, 0x1111 | (0x2222ULL << 16) | (0x33333333ULL << 32)},
	                        {0x06, 0x6666666655555555ULL},
	                        {0x3D, 0x123456789ABCDEF0ULL},
	                    }));
}

TEST_F(GIFTest, WBit15SelectsTheSecondVertexRegisters)
{
	// Descriptors 4 and 5 normally write 0x04 and 0x05; bit 15 of the last word turns them into
	// 0x0C and 0x0D. Z 0x300 is shifted down to 0x30 for the first only, and the fog bits of
	// 0x8000 come out as 0.
	CPacket packet;
	packet.Qword(Tag(1, true, CGIF::FLG_PACKED, 2), 0x54)
	    .Words(0x10, 0x20, 0x300, 0x8000)
	    .Words(0x10, 0x20, 0x300, 0x8000);
	Process(packet);
	EXPECT_EQ(Writes(), (std::vector<RegisterWrite>{
	                        {0x0C, 0x00200010ULL | (0x30ULL << 32)},
	                        {0x0D, 0x00200010ULL | (0x300ULL << 32)},
	                    }));
}

TEST_F(GIFTest, NregZeroMeansSixteen)
{
	CPacket packet;
	packet.Qword(Tag(1, true, CGIF::FLG_PACKED, 0), 0xEEEEEEEEEEEEEEEEULL);
	for(uint32_t i = 0; i < 16; i++)
	{
		packet.AD(static_cast<uint8_t>(0x20 + i), i);
	}
	EXPECT_EQ(Process(packet), 17u * 16);
	auto writes = Writes();
	ASSERT_EQ(writes.size(), 16u);
	EXPECT_EQ(writes[15], (RegisterWrite{0x2F, 15}));
}

TEST_F(GIFTest, ACallEndsWithItsPacket)
{
	CPacket packet;
	packet.Qword(Tag(1, true, CGIF::FLG_PACKED, 1), 0xE)
	    .AD(0x20, 1)
	    .Qword(Tag(1, true, CGIF::FLG_PACKED, 1), 0xE)
	    .AD(0x21, 2);
	// 64 bytes were offered, but the first tag ends its packet after 32. The caller has to come
	// back with the offset moved by the returned amount.
	EXPECT_EQ(Process(packet), 32u);
	EXPECT_EQ(Writes(), (std::vector<RegisterWrite>{{0x20, 1}}));
	EXPECT_EQ(m_gif.ProcessPacket(packet.Data(), packet.Size(), 32, packet.Size()), 32u);
	EXPECT_EQ(Writes(), (std::vector<RegisterWrite>{{0x20, 1}, {0x21, 2}}));
}

TEST_F(GIFTest, PreWritesPrimFirstExceptForRegList)
{
	CPacket packed;
	packed.Qword(Tag(1, false, CGIF::FLG_PACKED, 1, true, 0x3FF | 0x400), 0xE).AD(0x20, 1);
	// A tag with no loops still writes its PRIM when PRE is set.
	packed.Qword(Tag(0, true, CGIF::FLG_IMAGE, 0, true, 0x006), 0);
	Process(packed);
	// Ten bits: the eleventh is not the PRIM field's.
	EXPECT_EQ(Writes(), (std::vector<RegisterWrite>{{0x00, 0x3FF}, {0x20, 1}, {0x00, 0x006}}));

	// Clearing is fine here because Writes has just waited for the GS thread.
	m_gs->events.clear();
	CPacket regList;
	regList.Qword(Tag(1, true, CGIF::FLG_REGLIST, 1, true, 0x5), 0x1).Qword(7, 0);
	Process(regList);
	EXPECT_EQ(Writes(), (std::vector<RegisterWrite>{{0x01, 7}}));
}

TEST_F(GIFTest, RegListTakesSixtyFourBitValues)
{
	// Three registers: 32 bytes, the last 8 of them padding.
	CPacket packet;
	// The descriptors are 1, 5 and F from the right. F's value 0x3333 is dropped, 0xDEAD is never
	// read as a value, and the call consumes 16 for the tag plus 24 rounded up to 32.
	packet.Qword(Tag(1, true, CGIF::FLG_REGLIST, 3), 0xF51)
	    .Qword(0x1111, 0x2222)
	    .Qword(0x3333, 0xDEAD)
	    .Qword(Tag(1, true, CGIF::FLG_PACKED, 1), 0xE)
	    .AD(0x20, 1);
	EXPECT_EQ(Process(packet), 48u);
	EXPECT_EQ(Writes(), (std::vector<RegisterWrite>{{0x01, 0x1111}, {0x05, 0x2222}}));
	EXPECT_EQ(m_gif.ProcessPacket(packet.Data(), packet.Size(), 48, packet.Size()), 32u);
}

TEST_F(GIFTest, RegListCutByTheEndResumesInTheNextCall)
{
	// Two loops of three values, cut after the first four.
	CPacket packet;
	// Six values of 8 bytes follow the tag. Cutting at byte 48 leaves the second loop after its
	// first register, so the next call must remember the register position as well as the loop
	// count.
	packet.Qword(Tag(2, true, CGIF::FLG_REGLIST, 3), 0x321).Qword(1, 2).Qword(3, 4).Qword(5, 6);
	EXPECT_EQ(m_gif.ProcessPacket(packet.Data(), packet.Size(), 0, 48), 48u);
	EXPECT_EQ(Writes(), (std::vector<RegisterWrite>{{1, 1}, {2, 2}, {3, 3}, {1, 4}}));
	EXPECT_EQ(m_gif.ProcessPacket(packet.Data(), packet.Size(), 48, 64), 16u);
	EXPECT_EQ(Writes(), (std::vector<RegisterWrite>{{1, 1}, {2, 2}, {3, 3}, {1, 4}, {2, 5}, {3, 6}}));
}

TEST_F(GIFTest, ImageLongerThanTheCallContinuesInTheNext)
{
	CPacket packet;
	// The first call holds the tag and one quadword of pixels, the second the other two without a
	// new tag. Each call passes its share on as an event of its own.
	packet.Qword(Tag(3, true, CGIF::FLG_IMAGE, 0), 0).Qword(1, 2).Qword(3, 4).Qword(5, 6);
	EXPECT_EQ(m_gif.ProcessPacket(packet.Data(), packet.Size(), 0, 32), 32u);
	EXPECT_EQ(m_gif.ProcessPacket(packet.Data(), packet.Size(), 32, 64), 32u);
	m_gs->Sync();
	ASSERT_EQ(m_gs->events.size(), 2u);
	EXPECT_EQ(m_gs->events[0].image.size(), 16u);
	EXPECT_EQ(m_gs->events[1].image, std::vector<uint8_t>(packet.Data() + 32, packet.Data() + 64));
}

TEST_F(GIFTest, QLivesAcrossPackets)
{
	CPacket first;
	first.Qword(Tag(1, true, CGIF::FLG_PACKED, 1), 0x2).Words(0, 0, 0x3F000000, 0);
	CPacket second;
	second.Qword(Tag(1, true, CGIF::FLG_PACKED, 1), 0x1).Words(1, 2, 3, 4);
	Process(first);
	Process(second);
	auto writes = Writes();
	ASSERT_EQ(writes.size(), 2u);
	// The first packet's ST quadword set Q to 0x3F000000, which appears in the upper half of this
	// colour write. The low half is the bytes 1 to 4.
	EXPECT_EQ(writes[1], (RegisterWrite{0x01, 0x3F00000004030201ULL}));
}

TEST_F(GIFTest, WithoutAGSHandlerEverythingIsConsumedAndDropped)
{
	// The packet is still parsed with no handler: a parser that stopped would keep the DMA channel
	// waiting. This gif is separate from m_gif, so the stub must see nothing.
	CGIF gif([]() { return static_cast<CGSHandler*>(nullptr); }, m_ram.get(), RAMSIZE, m_spr.get(), SPRSIZE);
	CPacket packet;
	packet.Qword(Tag(1, false, CGIF::FLG_PACKED, 2), 0xE1)
	    .Words(1, 2, 3, 4)
	    .AD(0x20, 1)
	    .Qword(Tag(2, true, CGIF::FLG_IMAGE, 0), 0)
	    .Qword(0, 0)
	    .Qword(0, 0);
	EXPECT_EQ(gif.ProcessPacket(packet.Data(), packet.Size(), 0, packet.Size()), packet.Size());
	packet.CopyTo(m_ram.get());
	// ReceiveDma counts quadwords, while ProcessPacket counts bytes.
	EXPECT_EQ(gif.ReceiveDma(0, packet.Size() / 16, 0, false), packet.Size() / 16);
	m_gs->Sync();
	EXPECT_TRUE(m_gs->events.empty());
}

TEST_F(GIFTest, DmaRunsEveryPacketOfTheTransfer)
{
	CPacket packet;
	// Two complete packets lie in one transfer. ProcessPacket would stop after the first, so
	// ReceiveDma has to keep calling until all four quadwords are used.
	packet.Qword(Tag(1, true, CGIF::FLG_PACKED, 1), 0xE)
	    .AD(0x20, 1)
	    .Qword(Tag(1, true, CGIF::FLG_PACKED, 1), 0xE)
	    .AD(0x21, 2);
	packet.CopyTo(m_ram.get() + 0x1000);
	packet.CopyTo(m_spr.get() + 0x100);
	// The parameter and the tag flag change nothing.
	EXPECT_EQ(m_gif.ReceiveDma(0x1000, 4, 0x1234, true), 4u);
	EXPECT_EQ(Writes(), (std::vector<RegisterWrite>{{0x20, 1}, {0x21, 2}}));
	m_gs->events.clear();
	// Bit 31: the scratchpad, within its 16 KiB.
	EXPECT_EQ(m_gif.ReceiveDma(0x80000000 | 0x4100, 4, 0, false), 4u);
	EXPECT_EQ(Writes(), (std::vector<RegisterWrite>{{0x20, 1}, {0x21, 2}}));
	m_gs->events.clear();
	// EE RAM addresses are masked like the other channels'.
	EXPECT_EQ(m_gif.ReceiveDma(0x12001000, 4, 0, false), 4u);
	EXPECT_EQ(Writes(), (std::vector<RegisterWrite>{{0x20, 1}, {0x21, 2}}));
}

TEST_F(GIFTest, DmaPastTheEndOfMemoryWrapsToItsStart)
{
	CPacket packet;
	packet.Qword(Tag(2, true, CGIF::FLG_PACKED, 1), 0xE).AD(0x20, 1).AD(0x21, 2);
	// Two quadwords at the end of the scratchpad, the last at its start.
	memcpy(m_spr.get() + SPRSIZE - 32, packet.Data(), 32);
	memcpy(m_spr.get(), packet.Data() + 32, 16);
	// The tag and its first value come from the end of memory and the second from offset 0, so the
	// open tag has to survive the split.
	EXPECT_EQ(m_gif.ReceiveDma(0x80000000 | (SPRSIZE - 32), 3, 0, false), 3u);
	EXPECT_EQ(Writes(), (std::vector<RegisterWrite>{{0x20, 1}, {0x21, 2}}));
}

TEST_F(GIFTest, ReadsStayInsideTheBlock)
{
	// An end past the block is cut to it; the rest of the tag waits.
	CPacket packet;
	packet.Qword(Tag(3, true, CGIF::FLG_PACKED, 1), 0xE).AD(0x20, 1);
	// The tag announces three loops but the block holds one, so 32 bytes are consumed and two
	// loops stay open.
	EXPECT_EQ(m_gif.ProcessPacket(packet.Data(), packet.Size(), 0, 0x4000), 32u);
	EXPECT_EQ(Writes(), (std::vector<RegisterWrite>{{0x20, 1}}));
	// A start at or past the end reads nothing.
	EXPECT_EQ(m_gif.ProcessPacket(packet.Data(), packet.Size(), 32, 0x4000), 0u);
	// An end that isn't a whole quadword is cut to one.
	CPacket more;
	// These quadwords are taken as values of the tag still open, so they need no tag of their own.
	more.AD(0x21, 2).AD(0x22, 3);
	// Of 24 bytes only 16 make a whole quadword, so register 0x22 is not written.
	EXPECT_EQ(m_gif.ProcessPacket(more.Data(), 24, 0, 24), 16u);
	EXPECT_EQ(Writes(), (std::vector<RegisterWrite>{{0x20, 1}, {0x21, 2}}));
}

TEST_F(GIFTest, ResetReturnsBetweenTags)
{
	CPacket packet;
	// Four of the five loops stay open after this packet. Without the reset, the tag of the next
	// one would be taken as an A+D value.
	packet.Qword(Tag(5, true, CGIF::FLG_PACKED, 1), 0xE).AD(0x20, 1);
	Process(packet);
	m_gif.Reset();
	// The next quadword is a tag again.
	CPacket next;
	next.Qword(Tag(1, true, CGIF::FLG_PACKED, 1), 0xE).AD(0x21, 2);
	EXPECT_EQ(Process(next), 32u);
	EXPECT_EQ(Writes(), (std::vector<RegisterWrite>{{0x20, 1}, {0x21, 2}}));
}
