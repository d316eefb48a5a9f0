/*
 * Feeds hand-built streams of VIF codes to a CVIF and checks what they leave in VU1's data memory,
 * micro memory and registers and in the GS. A test places the words in EE RAM, padded to
 * quadwords, and passes the block to ReceiveVif1, whose result is the number of quadwords taken.
 * In the first fixture VU1 never executes: starting it sets its state, and EndVu1 clears the
 * running bit by hand. The second fixture adds an instruction set and a DMAC, so that micro
 * programs run and a stalled channel can be resumed. Many streams end with an STMOD: it takes
 * effect only if the commands before it consumed exactly their own words.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>
#include "framework/MemStream.h"
#include "framework/PtrStream.h"
#include "framework/ZipArchiveReader.h"
#include "framework/ZipArchiveWriter.h"
#include "framework/xml/Node.h"
#include "framework/xml/Parser.h"
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"
#include "mips/MipsExecutor.h"
#include "ps2/Ps2Const.h"
#include "ps2/ee/DMAC.h"
#include "ps2/ee/GIF.h"
#include "ps2/ee/VIF.h"
#include "ps2/ee/VPU.h"
#include "ps2/ee/VPU1.h"
#include "ps2/vu/MA_VU.h"
#include "ps2/vu/VuExecutor.h"
#include "tests/gs/GSHandlerStub.h"

using TestSupport::CGSHandlerStub;

namespace
{
	// VIF codes: CMD in bits 24-30, NUM in 16-23, IMMEDIATE in 0-15.
	uint32_t Code(uint32_t command, uint32_t num = 0, uint32_t immediate = 0)
	{
		// For instance, an UNPACK of four V4-32 vectors to address 0 is Code(0x6C, 4, 0) =
		// 0x6C040000. Fields aren't masked, so a value too wide would spill into its neighbour.
		return (command << 24) | (num << 16) | immediate;
	}
	uint32_t Stcycl(uint32_t cl, uint32_t wl)
	{
		// WL goes in the high byte of the immediate and CL in the low one: Stcycl(4, 2) is
		// 0x01000204.
		return Code(0x01, 0, (wl << 8) | cl);
	}
	uint32_t Stmod(uint32_t mode)
	{
		return Code(0x05, 0, mode);
	}

	// The low four bits of an UNPACK command: components minus one in the upper two, element width
	// in the lower two (0 for 32 bits, 1 for 16, 2 for 8, 3 for 5). V3_16 is thus 2 << 2 | 1 = 9.
	// The width of 5 bits exists with four components alone; InvalidFormatsFail uses the gaps 3, 7
	// and 0xB.
	enum UNPACK_FORMAT : uint32_t
	{
		S_32 = 0x0,
		S_16 = 0x1,
		S_8 = 0x2,
		V2_32 = 0x4,
		V2_16 = 0x5,
		V2_8 = 0x6,
		V3_32 = 0x8,
		V3_16 = 0x9,
		V3_8 = 0xA,
		V4_32 = 0xC,
		V4_16 = 0xD,
		V4_8 = 0xE,
		V4_5 = 0xF,
	};

	// These sit outside the format field: the first two are the top bits of the immediate, above
	// the destination address, while MASKED is part of the command and turns 0x6C into 0x7C.
	enum UNPACK_FLAGS : uint32_t
	{
		UNSIGNED = 1 << 14,
		ADD_TOPS = 1 << 15,
		MASKED = 1 << 28,
	};

	uint32_t Unpack(uint32_t format, uint32_t num, uint32_t address, uint32_t flags = 0)
	{
		// The address counts quadwords of VU memory, not bytes.
		return Code(0x60 | format, num, address) | flags;
	}

	struct QWORD
	{
		uint32_t w[4];
	};

	class VIFTest : public ::testing::Test
	{
	protected:
		enum : uint32_t
		{
			PACKET_ADDRESS = 0x1000,
			// Four of the 0xCD bytes that fill VU1's data memory, read as one word.
			PRESET = 0xCDCDCDCD,
		};

		// The other memories are zeroed by their initialisers; VU1's data memory is left
		// uninitialised there because the body fills it.
		VIFTest()
		    : m_ram(new uint8_t[PS2::EE_RAM_SIZE]())
		    , m_spr(new uint8_t[PS2::EE_SPR_SIZE]())
		    , m_vuMem0(new uint8_t[PS2::VUMEM0_SIZE]())
		    , m_microMem0(new uint8_t[PS2::MICROMEM0_SIZE]())
		    , m_vuMem1(new uint8_t[PS2::VUMEM1_SIZE])
		    , m_microMem1(new uint8_t[PS2::MICROMEM1_SIZE]())
		    , m_vu0(std::make_unique<CMIPSCpu>())
		    , m_vu1(std::make_unique<CMIPSCpu>())
		    , m_gs(std::make_unique<CGSHandlerStub>())
		    , m_gif([this]() { return m_gs.get(); }, m_ram.get(), PS2::EE_RAM_SIZE, m_spr.get(), PS2::EE_SPR_SIZE)
		    , m_vif(m_gif, m_ram.get(), m_spr.get(), {m_microMem0.get(), m_vuMem0.get(), m_vu0.get()},
		            {m_microMem1.get(), m_vuMem1.get(), m_vu1.get()})
		{
			// A filler other than zero lets a test tell a written zero from a word that was never
			// touched.
			memset(m_vuMem1.get(), 0xCD, PS2::VUMEM1_SIZE);
			m_expected.assign(m_vuMem1.get(), m_vuMem1.get() + PS2::VUMEM1_SIZE);
		}

		// Words of a VIF stream, padded to whole quadwords, at an address of
		// EE RAM; returns the quadword count.
		uint32_t Place(const std::vector<uint32_t>& words, uint32_t address = PACKET_ADDRESS)
		{
			// Padding is done on a copy. A zero word is a VIF NOP, so the padding has no effect
			// when it is read as a code.
			std::vector<uint32_t> padded = words;
			while(padded.size() % 4 != 0)
			{
				padded.push_back(0);
			}
			memcpy(m_ram.get() + address, padded.data(), padded.size() * 4);
			return static_cast<uint32_t>(padded.size() / 4);
		}

		// Sends the stream as one block and expects it accepted whole.
		void Send(const std::vector<uint32_t>& words)
		{
			uint32_t count = Place(words);
			// A failed ASSERT leaves this helper but not the calling test, which goes on to its
			// own checks.
			ASSERT_EQ(count, m_vif.ReceiveVif1(PACKET_ADDRESS, count, 0, false));
		}

		// Sends the stream in blocks of the given quadword counts.
		void SendSplit(const std::vector<uint32_t>& words, const std::vector<uint32_t>& blocks)
		{
			// The stream is placed once and handed over piece by piece. The block counts must add
			// up to its padded length, which the last check enforces.
			uint32_t total = Place(words);
			uint32_t address = PACKET_ADDRESS;
			for(uint32_t count : blocks)
			{
				ASSERT_LE(count, total);
				ASSERT_EQ(count, m_vif.ReceiveVif1(address, count, 0, false));
				address += 16 * count;
				total -= count;
			}
			ASSERT_EQ(0U, total);
		}

		// Changes the expected image, not the VU's memory. Expectations add up over a test, so a
		// later Send is checked together with the earlier ones. The index counts quadwords.
		void Expect(uint32_t quadword, const QWORD& value)
		{
			memcpy(m_expected.data() + 16 * quadword, value.w, 16);
		}

		// VU1 data memory is the preset plus the expected quadwords, nothing
		// else.
		::testing::AssertionResult VuMemoryAsExpected()
		{
			// Compares the whole memory word by word, so that a write to a wrong place is found as
			// well, and the message names the first differing address.
			for(uint32_t i = 0; i < PS2::VUMEM1_SIZE; i += 4)
			{
				uint32_t actual, expected;
				memcpy(&actual, m_vuMem1.get() + i, 4);
				memcpy(&expected, m_expected.data() + i, 4);
				if(actual != expected)
				{
					return ::testing::AssertionFailure()
					       << "word at 0x" << std::hex << i << " is 0x" << actual << ", not 0x" << expected;
				}
			}
			return ::testing::AssertionSuccess();
		}

		// Reads one quadword directly, for tests that refill the memory in a loop and so can't use
		// the accumulated expectations.
		QWORD Vu1Qword(uint32_t quadword) const
		{
			QWORD result;
			memcpy(result.w, m_vuMem1.get() + 16 * quadword, 16);
			return result;
		}

		CVPU1& Vpu1()
		{
			return m_vif.GetVpu1();
		}

		// Stands for VU1 reaching its E bit, as the unit's run reports it.
		void EndVu1()
		{
			// Clears the bit without running any code and doesn't wake a waiting VIF: the test
			// must then call ResumeVif1 or send another block.
			m_vif.ClearVpuStatBits(CVIF::VPU_STAT_VU1_RUNNING);
		}

		// The buffers, the CPUs and the GS stub come before m_gif and m_vif, which are built from
		// raw pointers to them and are destroyed first.
		std::unique_ptr<uint8_t[]> m_ram;
		std::unique_ptr<uint8_t[]> m_spr;
		std::unique_ptr<uint8_t[]> m_vuMem0;
		std::unique_ptr<uint8_t[]> m_microMem0;
		std::unique_ptr<uint8_t[]> m_vuMem1;
		std::unique_ptr<uint8_t[]> m_microMem1;
		std::unique_ptr<CMIPSCpu> m_vu0;
		std::unique_ptr<CMIPSCpu> m_vu1;
		std::unique_ptr<CGSHandlerStub> m_gs;
		CGIF m_gif;
		CVIF m_vif;
		std::vector<uint8_t> m_expected;
	};

	// This and the output operator below share QWORD's namespace, where argument-dependent lookup
	// lets EXPECT_EQ find them.
	bool operator==(const QWORD& left, const QWORD& right)
	{
		return memcmp(left.w, right.w, 16) == 0;
	}

	std::ostream& operator<<(std::ostream& stream, const QWORD& value)
	{
		return stream << std::hex << "(" << value.w[0] << ", " << value.w[1] << ", " << value.w[2] << ", " << value.w[3]
		              << ")";
	}
}

TEST_F(VIFTest, CycleFourTwoSkipsTwoQuadwordsAfterEveryTwo)
{
	// NUM counts the vectors written, here 4, not the quadwords spanned, which are 6.
	Send({Stcycl(4, 2), Unpack(V4_32, 4, 0), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
	Expect(0, {1, 2, 3, 4});
	Expect(1, {5, 6, 7, 8});
	// After WL = 2 writes the destination moves on to the next multiple of CL = 4.
	Expect(4, {9, 10, 11, 12});
	Expect(5, {13, 14, 15, 16});
	EXPECT_TRUE(VuMemoryAsExpected());
	// A zero status means that the command is finished and the VIF isn't waiting for more data.
	EXPECT_EQ(0U, Vpu1().GetStat());
}

TEST_F(VIFTest, CycleOneTwoFillsWithTheVectorRead)
{
	// With CL below WL each cycle reads CL vectors and writes WL. NUM = 2 counts writes, so four
	// data words are enough for the command.
	Send({Stcycl(1, 2), Unpack(V4_32, 2, 0), 1, 2, 3, 4, Stmod(1)});
	Expect(0, {1, 2, 3, 4});
	Expect(1, {1, 2, 3, 4});
	EXPECT_TRUE(VuMemoryAsExpected());
	// One vector was read: the word after it is the next code.
	EXPECT_EQ(1U, Vpu1().GetMode());
	EXPECT_EQ(0U, Vpu1().GetStat());
}

TEST_F(VIFTest, MaskRowsChooseRowOrData)
{
	// STROW loads the four ROW words that a mask field of 1 selects.
	const uint32_t stRow[] = {Code(0x30), 0x100, 0x101, 0x102, 0x103};
	std::vector<uint32_t> stream(std::begin(stRow), std::end(stRow));
	// The mask has two bits for each component and eight for each row: 0x5555 puts 1 (ROW) in rows
	// 0 and 1 and leaves 0 (data) in rows 2 and 3. WL = 4 makes the writes pass through all four
	// rows.
	stream.insert(stream.end(), {Stcycl(4, 4), Code(0x20), 0x5555, Unpack(V4_32, 4, 0, MASKED)});
	for(uint32_t i = 0; i < 16; i++)
	{
		stream.push_back(i + 1);
	}
	stream.push_back(Stmod(1));
	Send(stream);
	// Rows 0 and 1 of the mask write ROW, rows 2 and 3 the data; every
	// vector is read all the same.
	Expect(0, {0x100, 0x101, 0x102, 0x103});
	Expect(1, {0x100, 0x101, 0x102, 0x103});
	Expect(2, {9, 10, 11, 12});
	Expect(3, {13, 14, 15, 16});
	EXPECT_TRUE(VuMemoryAsExpected());
	// If the masked vectors hadn't been read, leftover data words would have been taken for codes
	// and MODE would not be 1 here.
	EXPECT_EQ(1U, Vpu1().GetMode());
}

TEST_F(VIFTest, CycleZeroUsesOnlyTheFirstMaskRow)
{
	struct CASE
	{
		uint32_t mask;
		bool rowWritten;
	};
	// The first mask selects ROW in row 0; the second does so in rows 2 and 3, which are never
	// reached; the third protects x in row 0.
	const CASE cases[] = {{0x5555, true}, {0x55550000, false}, {0x00000003, false}};
	for(const CASE& test : cases)
	{
		SCOPED_TRACE(test.mask);
		m_vif.Reset();
		// The filler is restored for each case, so a protected component can be compared with
		// PRESET.
		memset(m_vuMem1.get(), 0xCD, PS2::VUMEM1_SIZE);
		Send({Code(0x30), 7, 7, 7, 7, Stcycl(0, 0), Code(0x20), test.mask, Unpack(V4_32, 3, 0, MASKED), 1, 2, 3, 4,
		      5,          6, 7, 8, 9, 10,           11,         12});
		for(uint32_t quadword = 0; quadword < 3; quadword++)
		{
			// The vector sent for this quadword: for quadword 1 it is 5, 6, 7, 8.
			QWORD data = {4 * quadword + 1, 4 * quadword + 2, 4 * quadword + 3, 4 * quadword + 4};
			if(test.rowWritten)
			{
				data = {7, 7, 7, 7};
			}
			else if(test.mask == 3)
			{
				// Mask 3 keeps x as it was.
				data.w[0] = PRESET;
			}
			EXPECT_EQ(data, Vu1Qword(quadword)) << quadword;
		}
	}
}

TEST_F(VIFTest, ColumnMaskWritesTheColumnOfTheRow)
{
	// Mask 2 everywhere: each row r writes COL[r] in all four components.
	Send({Code(0x31), 0x20,       0x21,
	      0x22,       0x23,       Stcycl(4, 4),
	      Code(0x20), 0xAAAAAAAA, Unpack(V4_32, 4, 0, MASKED),
	      1,          2,          3,
	      4,          5,          6,
	      7,          8,          9,
	      10,         11,         12,
	      13,         14,         15,
	      16});
	for(uint32_t quadword = 0; quadword < 4; quadword++)
	{
		// Quadword 2 is written under mask row 2, so it becomes 0x22 four times and the data sent
		// for it is ignored.
		uint32_t column = 0x20 + quadword;
		Expect(quadword, {column, column, column, column});
	}
	EXPECT_TRUE(VuMemoryAsExpected());
}

TEST_F(VIFTest, ModeOneAddsTheRow)
{
	Send({Code(0x30), 10, 10, 10, 10, Stmod(1), Stcycl(1, 1), Unpack(S_32, 1, 0), 1});
	// The single S-32 element goes to all four components, and ROW's 10 is added to each: 1 + 10 =
	// 11.
	Expect(0, {11, 11, 11, 11});
	EXPECT_TRUE(VuMemoryAsExpected());
}

TEST_F(VIFTest, SixteenBitElementsAreSignOrZeroExtended)
{
	// Each command takes the low half of its data word; the upper half is padding up to the next
	// code.
	Send({Stcycl(1, 1), Unpack(S_16, 1, 0, UNSIGNED), 0x8000, Unpack(S_16, 1, 1), 0x8000});
	Expect(0, {0x00008000, 0x00008000, 0x00008000, 0x00008000});
	Expect(1, {0xFFFF8000, 0xFFFF8000, 0xFFFF8000, 0xFFFF8000});
	EXPECT_TRUE(VuMemoryAsExpected());
}

TEST_F(VIFTest, EveryFormatReadsItsElement)
{
	struct CASE
	{
		uint32_t format;
		uint32_t flags;
		std::vector<uint32_t> data;
		QWORD expected;
	};
	// Components are taken from the low bits upward. In the V3-8 case 0x0002807F gives x = 0x7F, y
	// = 0x80, extended to 0xFFFFFF80, and z = 2. Components that a format lacks are zero, except
	// in the scalar formats, which repeat their one value.
	const CASE cases[] = {
	    {S_32, 0, {0x89ABCDEF}, {0x89ABCDEF, 0x89ABCDEF, 0x89ABCDEF, 0x89ABCDEF}},
	    {S_16, 0, {0x00007FFF}, {0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF}},
	    {S_8, 0, {0x00000080}, {0xFFFFFF80, 0xFFFFFF80, 0xFFFFFF80, 0xFFFFFF80}},
	    {S_8, UNSIGNED, {0x00000080}, {0x80, 0x80, 0x80, 0x80}},
	    {V2_32, 0, {1, 2}, {1, 2, 0, 0}},
	    {V2_16, 0, {0x8001FFFE}, {0xFFFFFFFE, 0xFFFF8001, 0, 0}},
	    {V2_8, UNSIGNED, {0x0000FF01}, {1, 0xFF, 0, 0}},
	    {V3_32, 0, {1, 2, 3}, {1, 2, 3, 0}},
	    {V3_16, UNSIGNED, {0x00020001, 0x00008003}, {1, 2, 0x8003, 0}},
	    {V3_8, 0, {0x0002807F}, {0x7F, 0xFFFFFF80, 2, 0}},
	    {V4_32, 0, {1, 2, 3, 4}, {1, 2, 3, 4}},
	    {V4_16, 0, {0x00020001, 0xFFFF0003}, {1, 2, 3, 0xFFFFFFFF}},
	    {V4_8, UNSIGNED, {0x04FF0201}, {1, 2, 0xFF, 4}},
	    {V4_8, 0, {0x04FF0201}, {1, 2, 0xFFFFFFFF, 4}},
	    // 1 11111 00010 00001: x 1, y 2, z 31 (each << 3), w 0x80.
	    {V4_5, 0, {0x0000FC41}, {0x08, 0x10, 0xF8, 0x80}},
	};
	for(const CASE& test : cases)
	{
		SCOPED_TRACE(test.format);
		// The reset clears the MODE of 1 left by the case before, which would otherwise add ROW
		// and hide a failed STMOD.
		m_vif.Reset();
		memset(m_vuMem1.get(), 0xCD, PS2::VUMEM1_SIZE);
		std::vector<uint32_t> stream = {Stcycl(1, 1), Unpack(test.format, 1, 0x20, test.flags)};
		stream.insert(stream.end(), test.data.begin(), test.data.end());
		// The element's last word is padded to the next code.
		stream.push_back(Stmod(1));
		Send(stream);
		EXPECT_EQ(test.expected, Vu1Qword(0x20));
		EXPECT_EQ(1U, Vpu1().GetMode());
		EXPECT_EQ(0U, Vpu1().GetStat());
	}
}

TEST_F(VIFTest, InvalidFormatsFail)
{
	for(uint32_t format : {0x3U, 0x7U, 0xBU})
	{
		SCOPED_TRACE(format);
		m_vif.Reset();
		uint32_t count = Place({Stcycl(1, 1), Unpack(format, 1, 0), 1, 2, 3, 4});
		// The exception is expected from the transfer itself, at the point where the UNPACK is
		// processed, not from any later step.
		EXPECT_THROW(m_vif.ReceiveVif1(PACKET_ADDRESS, count, 0, false), std::runtime_error);
	}
}

TEST_F(VIFTest, ElementSplitBetweenBlocksCompletesWithTheNext)
{
	// The first block holds the codes and 8 of the first element's 12 bytes.
	SendSplit({Stcycl(1, 1), Unpack(V3_32, 2, 0), 1, 2, 3, 4, 5, 6}, {1, 1});
	// The z of 3 is the first word of the second block and has to join the two words kept from the
	// first.
	Expect(0, {1, 2, 3, 0});
	Expect(1, {4, 5, 6, 0});
	EXPECT_TRUE(VuMemoryAsExpected());
	EXPECT_EQ(0U, Vpu1().GetStat());
}

TEST_F(VIFTest, ResumedCommandKeepsItsPlaceInTheCycle)
{
	// CL 3, WL 1: one written, two skipped. Blocks of one quadword cut the
	// command after each vector.
	SendSplit({Stcycl(3, 1), Unpack(V4_32, 3, 0x10), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0}, {1, 1, 1, 1});
	// The destinations are 0x10, 0x13 and 0x16, three apart. If a new block restarted the count,
	// the vectors would land on each other.
	Expect(0x10, {1, 2, 3, 4});
	Expect(0x13, {5, 6, 7, 8});
	Expect(0x16, {9, 10, 11, 12});
	EXPECT_TRUE(VuMemoryAsExpected());
}

TEST_F(VIFTest, UnfilledComponentsStartAtZeroAndCarryAcrossBlocks)
{
	// MODE 1 lets an element keep ROW's sum, so z and w show what the
	// element held before.
	// The second element's y comes with the second block.
	SendSplit({Code(0x30), 1, 2, 3, 4, Stmod(1), Stcycl(1, 1), 0, Unpack(V2_32, 2, 0), 10, 20, 30, 40}, {3, 1});
	// Zeros are the starting point for z and w, so they show ROW alone: 10 + 1, 20 + 2, 0 + 3, 0 +
	// 4.
	Expect(0, {11, 22, 3, 4});
	// Here z and w start from the previous sums: 30 + 1, 40 + 2, 3 + 3, 4 + 4. The pause between
	// the blocks must not clear them.
	Expect(1, {31, 42, 6, 8});
	// A new command starts from zeros again.
	Send({Unpack(V2_32, 1, 2), 50, 60});
	Expect(2, {51, 62, 3, 4});
	EXPECT_TRUE(VuMemoryAsExpected());
}

TEST_F(VIFTest, FillBeforeAnyReadWritesZero)
{
	// CL = 0 with WL = 2 never reads, so the second UNPACK has no data words. It must write zeros
	// and not the 5, 6, 7, 8 of the command before it.
	Send({Stcycl(1, 1), Unpack(V4_32, 1, 0), 5, 6, 7, 8, Stcycl(0, 2), Unpack(V4_32, 2, 1)});
	Expect(0, {5, 6, 7, 8});
	Expect(1, {0, 0, 0, 0});
	Expect(2, {0, 0, 0, 0});
	EXPECT_TRUE(VuMemoryAsExpected());
}

TEST_F(VIFTest, UnpackNumZeroMeansTwoHundredFiftySix)
{
	// An eight-bit NUM can't hold 256, so the value 0 stands for it.
	std::vector<uint32_t> stream = {Stcycl(1, 1), Unpack(S_32, 0, 0)};
	for(uint32_t i = 0; i < 256; i++)
	{
		stream.push_back(i + 1);
		Expect(i, {i + 1, i + 1, i + 1, i + 1});
	}
	stream.push_back(Stmod(1));
	Send(stream);
	EXPECT_TRUE(VuMemoryAsExpected());
	EXPECT_EQ(1U, Vpu1().GetMode());
}

TEST_F(VIFTest, UnpackAndMpgDestinationsWrapInsideTheirMemories)
{
	// 0x3FF is the last of the 1024 quadwords, so the second vector continues at 0.
	Send({Stcycl(1, 1), Unpack(V4_32, 2, 0x3FF), 1, 2, 3, 4, 5, 6, 7, 8});
	Expect(0x3FF, {1, 2, 3, 4});
	Expect(0, {5, 6, 7, 8});
	EXPECT_TRUE(VuMemoryAsExpected());

	// The last pair of the 16 KiB micro memory, then the first.
	Send({Code(0x4A, 2, 0x7FF), 0x11, 0x12, 0x21, 0x22});
	const uint32_t last[] = {0x11, 0x12};
	const uint32_t first[] = {0x21, 0x22};
	// The address of an MPG counts 8-byte instruction pairs: 0x7FF * 8 = 0x3FF8.
	EXPECT_EQ(0, memcmp(m_microMem1.get() + 0x3FF8, last, 8));
	EXPECT_EQ(0, memcmp(m_microMem1.get(), first, 8));
	EXPECT_EQ(0U, Vpu1().GetStat());
}

TEST_F(VIFTest, TopsAddsToTheAddressAndWraps)
{
	// BASE precedes OFFSET because the OFFSET code copies BASE into TOPS, which the ADD_TOPS flag
	// then adds to the address.
	Send({Code(0x03, 0, 0x3F0), Code(0x02, 0, 0x8), Stcycl(1, 1), Unpack(V4_32, 1, 0x20, ADD_TOPS), 1, 2, 3, 4});
	// TOPS = BASE = 0x3F0; 0x3F0 + 0x20 wraps to 0x10.
	Expect(0x10, {1, 2, 3, 4});
	EXPECT_TRUE(VuMemoryAsExpected());
}

TEST_F(VIFTest, RowAndColumnTakeFourWordsAndMaskOne)
{
	// NUM fields of 2 and 7 don't change what is read.
	Send({Code(0x30, 2), 1, 2, 3, 4, Code(0x31, 7), 5, 6, 7, 8, Code(0x20, 3), 0x12345678, Stmod(2)});
	for(unsigned int i = 0; i < 4; i++)
	{
		EXPECT_EQ(i + 1, Vpu1().GetRow(i));
		EXPECT_EQ(i + 5, Vpu1().GetCol(i));
	}
	EXPECT_EQ(0x12345678U, Vpu1().GetMask());
	// Reading by NUM would have left the stream out of step, and this last code would not have
	// been found.
	EXPECT_EQ(2U, Vpu1().GetMode());
	EXPECT_EQ(0U, Vpu1().GetStat());
}

TEST_F(VIFTest, RowSplitBetweenBlocksGoesOn)
{
	// The cut falls after the first ROW word, so the second block must go on with index 1.
	SendSplit({0, 0, Code(0x30), 1, 2, 3, 4, Stmod(1)}, {1, 1});
	for(unsigned int i = 0; i < 4; i++)
	{
		EXPECT_EQ(i + 1, Vpu1().GetRow(i));
	}
	EXPECT_EQ(1U, Vpu1().GetMode());
}

TEST_F(VIFTest, TagIncludedRunsOnlyTheUpperHalf)
{
	// The lower half would set MODE and CYCLE if it were read as codes.
	uint32_t count = Place({Stmod(1), Stcycl(4, 4), Stcycl(2, 1), Code(0x04, 0, 0x123)});
	ASSERT_EQ(1U, count);
	EXPECT_EQ(1U, m_vif.ReceiveVif1(PACKET_ADDRESS, 1, 0, true));
	// MODE staying 0 is what proves the skip: CYCLE is set by the upper half in either case.
	EXPECT_EQ(0U, Vpu1().GetMode());
	// Stcycl(2, 1) is stored as it stands in the immediate, WL 1 in the high byte and CL 2 in the
	// low one.
	EXPECT_EQ(0x0102U, Vpu1().GetCycle());
	EXPECT_EQ(0x123U, Vpu1().GetITOPS());
}

TEST_F(VIFTest, TagAfterALeftoverFollowsIt)
{
	// The first block leaves 8 bytes of a V3-32 element; the tag's upper
	// half brings the last word and the next code.
	Place({Stcycl(1, 1), Unpack(V3_32, 1, 0), 1, 2}, PACKET_ADDRESS);
	// The first two words are the tag's lower half. If they weren't skipped, z would become
	// 0xDEAD.
	Place({0xDEAD, 0xBEEF, 3, Stmod(1)}, PACKET_ADDRESS + 0x100);
	ASSERT_EQ(1U, m_vif.ReceiveVif1(PACKET_ADDRESS, 1, 0, false));
	ASSERT_EQ(1U, m_vif.ReceiveVif1(PACKET_ADDRESS + 0x100, 1, 0, true));
	Expect(0, {1, 2, 3, 0});
	EXPECT_TRUE(VuMemoryAsExpected());
	EXPECT_EQ(1U, Vpu1().GetMode());
}

TEST_F(VIFTest, ScratchpadBlocksAreRead)
{
	const uint32_t words[] = {Stcycl(1, 1), Unpack(S_32, 1, 3), 9, 0};
	// Bit 31 removed, 0x7FF0 wraps in the 16 KiB scratchpad to 0x3FF0, where the words are put.
	memcpy(m_spr.get() + 0x3FF0, words, 16);
	// Bit 31 selects the scratchpad; its address wraps inside it.
	EXPECT_EQ(1U, m_vif.ReceiveVif1(0x80007FF0, 1, 0, false));
	Expect(3, {9, 9, 9, 9});
	EXPECT_TRUE(VuMemoryAsExpected());
}

TEST_F(VIFTest, DoubleBufferingAlternatesTops)
{
	// OFFSET leaves TOPS at BASE and DBF clear, so the first buffer is the one at 0x10.
	Send({Code(0x03, 0, 0x10), Code(0x02, 0, 0x20)});
	EXPECT_EQ(0x10U, Vpu1().GetTOPS());
	EXPECT_EQ(0U, Vpu1().GetStat() & CVPU::STAT_DBF);

	Send({Code(0x14, 0, 0)});
	// Starting a program copies TOPS to TOP, then flips DBF and points TOPS at the other buffer:
	// BASE + OFST = 0x10 + 0x20 = 0x30.
	EXPECT_EQ(0x10U, Vpu1().GetTOP());
	EXPECT_EQ(0x30U, Vpu1().GetTOPS());
	EXPECT_EQ(CVPU::STAT_DBF, Vpu1().GetStat() & CVPU::STAT_DBF);
	// Without this the next MSCAL would wait for VU1 and TOP would not change.
	EndVu1();

	Send({Code(0x14, 0, 0)});
	EXPECT_EQ(0x30U, Vpu1().GetTOP());
	EXPECT_EQ(0x10U, Vpu1().GetTOPS());
	EXPECT_EQ(0U, Vpu1().GetStat() & CVPU::STAT_DBF);
}

TEST_F(VIFTest, MicroProgramStartSetsPcItopAndTheRunningBit)
{
	for(uint32_t command : {0x14U, 0x15U})
	{
		SCOPED_TRACE(command);
		m_vif.Reset();
		// Set beforehand to show that a start clears what an earlier run left.
		m_vu1->state.hasException = 1;
		Send({Code(0x04, 0, 0x2AB), Code(command, 0, 0x21)});
		// The immediate counts instruction pairs: 0x21 * 8 = 0x108.
		EXPECT_EQ(0x108U, m_vu1->state.pc);
		EXPECT_EQ(0U, m_vu1->state.hasException);
		// ITOP takes the value of ITOPS when the program starts, so the ITOP code must come before
		// it in the stream.
		EXPECT_EQ(0x2ABU, Vpu1().GetITOP());
		EXPECT_TRUE(Vpu1().IsRunning());
		EXPECT_EQ(CVIF::VPU_STAT_VU1_RUNNING, m_vif.GetVpuStat());
	}
}

TEST_F(VIFTest, ContinueStartsAtTheUnitsPc)
{
	// MSCNT has no address of its own, so the pc set here has to be left alone.
	m_vu1->state.pc = 0x40;
	Send({Code(0x17)});
	EXPECT_TRUE(Vpu1().IsRunning());
	EXPECT_EQ(0x40U, m_vu1->state.pc);
}

TEST_F(VIFTest, CommandsWaitForTheRunningUnit)
{
	// FLUSHE, FLUSH, FLUSHA, MSCAL, MSCALF, MSCNT and MPG. Each must hold the stream while VU1 is
	// running.
	for(uint32_t command : {0x10U, 0x11U, 0x13U, 0x14U, 0x15U, 0x17U, 0x4AU})
	{
		SCOPED_TRACE(command);
		m_vif.Reset();
		// The first MSCAL starts VU1; the command then has to wait, and
		// the block's rest waits with it.
		uint32_t count = Place({Code(0x14, 0, 0), Code(command, 1, 0), 0, 0, Stmod(1), 0, 0, 0});
		// NUM = 1 matters to MPG, whose one pair is then the two zeros that follow; for the other
		// commands these are NOPs. STMOD stands alone in the second quadword, so MODE shows when
		// that is processed.
		ASSERT_EQ(2U, count);
		// The first quadword was taken, the second is refused.
		EXPECT_EQ(1U, m_vif.ReceiveVif1(PACKET_ADDRESS, count, 0, false));
		EXPECT_EQ(CVPU::STAT_VEW, Vpu1().GetStat() & CVPU::STAT_VEW);
		// A waiting VIF with a running unit takes nothing.
		EXPECT_EQ(0U, m_vif.ReceiveVif1(PACKET_ADDRESS + 16, 1, 0, false));

		EndVu1();
		// Finishes the waiting command and what is left of the quadword already taken. The refused
		// one isn't held by the VIF, which is why MODE is still 0 and the test sends it again.
		m_vif.ResumeVif1();
		EXPECT_EQ(0U, Vpu1().GetStat() & (CVPU::STAT_VEW | CVPU::STAT_VPS));
		EXPECT_EQ(0U, Vpu1().GetMode());
		EXPECT_EQ(1U, m_vif.ReceiveVif1(PACKET_ADDRESS + 16, 1, 0, false));
		EXPECT_EQ(1U, Vpu1().GetMode());
		// The three start commands set the running bit again as soon as they get their turn; the
		// flushes and MPG leave the unit stopped.
		bool starts = command == 0x14 || command == 0x15 || command == 0x17;
		EXPECT_EQ(starts, Vpu1().IsRunning());
	}
}

TEST_F(VIFTest, WaitAtTheEndOfABlockRunsWhenTheNextArrives)
{
	// The block counts as taken even though its second MSCAL can't run yet, because the code has
	// already been read and is kept.
	Send({Code(0x14, 0, 0), Code(0x14, 0, 2)});
	EXPECT_EQ(CVPU::STAT_VEW, Vpu1().GetStat() & CVPU::STAT_VEW);
	EXPECT_EQ(0U, m_vif.ReceiveVif1(PACKET_ADDRESS, 1, 0, false));
	EndVu1();
	// The stored MSCAL runs before the new block's codes.
	Send({Code(0x04, 0, 0x55)});
	EXPECT_TRUE(Vpu1().IsRunning());
	// The stored MSCAL's immediate of 2 gives 2 * 8 = 0x10.
	EXPECT_EQ(0x10U, m_vu1->state.pc);
	// ITOP is still 0: the start happened before the new block's 0x55 reached ITOPS.
	EXPECT_EQ(0U, Vpu1().GetITOP());
	EXPECT_EQ(0x55U, Vpu1().GetITOPS());
}

TEST_F(VIFTest, IdenticalProgramKeepsTheCompiledBlocks)
{
	const uint32_t program[] = {0x000002FF, 0x8000033C, 0x400002FF, 0x8000033C};
	// The program is written past the VIF, so that a compiled block exists before the first MPG
	// arrives.
	memcpy(m_microMem1.get() + 0x100, program, sizeof(program));
	CMipsExecutor& executor = Vpu1().GetExecutor();
	executor.CreateBlock(0x100, 0x10C);
	ASSERT_EQ(1U, executor.GetBlockCount());

	Send({Code(0x4A, 2, 0x20), program[0], program[1], program[2], program[3]});
	// 0x20 * 8 = 0x100, the very place of the program. Since no byte changes, the compiled block
	// stays valid and is kept.
	EXPECT_EQ(1U, executor.GetBlockCount());

	Send({Code(0x4A, 2, 0x20), program[0], program[1], program[2], program[3] ^ 0x100});
	// One changed bit in the last word is enough: a block compiled from the old words must not run
	// any more.
	EXPECT_EQ(0U, executor.GetBlockCount());
	EXPECT_EQ(program[3] ^ 0x100, *reinterpret_cast<uint32_t*>(m_microMem1.get() + 0x10C));
	EXPECT_EQ(0, memcmp(m_microMem1.get() + 0x100, program, 12));
}

TEST_F(VIFTest, MpgTakesWholePairsAcrossBlocks)
{
	// The first block holds the code and one pair and a half: the half
	// waits for its other half.
	std::vector<uint32_t> stream = {Code(0x4A, 3, 4), 1, 2, 3, 4, 5, 6, Stmod(1)};
	// The first block carries the code and the words 1, 2 and 3; the 3 has to be kept until the 4
	// arrives.
	SendSplit(stream, {1, 1});
	const uint32_t expected[] = {1, 2, 3, 4, 5, 6};
	// Destination 4 counts pairs, so the program starts at byte 4 * 8 = 0x20.
	EXPECT_EQ(0, memcmp(m_microMem1.get() + 0x20, expected, sizeof(expected)));
	EXPECT_EQ(0U, Vpu1().GetStat());
	EXPECT_EQ(1U, Vpu1().GetMode());
}

TEST_F(VIFTest, MpgNumZeroMeansTwoHundredFiftySixPairs)
{
	// 256 pairs are 512 words, or 2 KiB of micro memory.
	std::vector<uint32_t> stream = {Code(0x4A, 0, 0)};
	for(uint32_t i = 0; i < 512; i++)
	{
		stream.push_back(0x1000 + i);
	}
	stream.push_back(Stmod(1));
	Send(stream);
	for(uint32_t i = 0; i < 512; i++)
	{
		ASSERT_EQ(0x1000 + i, *reinterpret_cast<uint32_t*>(m_microMem1.get() + 4 * i)) << i;
	}
	EXPECT_EQ(1U, Vpu1().GetMode());
}

TEST_F(VIFTest, DirectPassesWholeQuadwordsToTheGif)
{
	// DIRECT in the first word: the first block holds 12 of its bytes,
	// which wait for the quadword's last word.
	const uint64_t tag = 1 | 0x8000 | (1ULL << 60); // NLOOP 1, EOP, PACKED, one register
	std::vector<uint32_t> stream = {Code(0x50, 0, 2),
	                                static_cast<uint32_t>(tag),
	                                static_cast<uint32_t>(tag >> 32),
	                                0xE,
	                                0,
	                                0x1234,
	                                0x5678,
	                                CGSHandler::GS_REG_FOG,
	                                0,
	                                Stmod(1)};
	// The immediate of 2 covers the GIF tag and one data quadword. Both straddle block borders,
	// since the code takes up the first word of the stream.
	SendSplit(stream, {1, 2});
	// The GS stub has to catch up with the queued work before its events are read.
	m_gs->Sync();
	std::vector<CGSHandler::RegisterWrite> writes;
	// The writes may be spread over several events, so they are gathered before being counted.
	for(const auto& event : m_gs->events)
	{
		writes.insert(writes.end(), event.writes.begin(), event.writes.end());
	}
	ASSERT_EQ(1U, writes.size());
	EXPECT_EQ(CGSHandler::GS_REG_FOG, writes[0].first);
	// The register descriptor 0xE means address and data: the low 64 bits of the quadword are the
	// value, and the word after them names the register.
	EXPECT_EQ(0x0000567800001234ULL, writes[0].second);
	EXPECT_EQ(1U, Vpu1().GetMode());
	EXPECT_EQ(0U, Vpu1().GetStat());
}

TEST_F(VIFTest, DirectImmediateZeroMeansSixtyFiveThousandQuadwords)
{
	// Two IMAGE packets (NLOOP has 15 bits) fill the 65,536 quadwords.
	const uint32_t quadwords = 0x10000;
	const uint64_t first = 0x7FFF | (2ULL << 58);
	const uint64_t second = 0x7FFE | 0x8000 | (2ULL << 58);
	// Three NOPs put DIRECT in the last word of a quadword, so the GIF data starts at word 4,
	// aligned, which is what the offsets in tagAt rely on.
	std::vector<uint32_t> stream = {0, 0, 0, Code(0x50, 0, 0)};
	stream.resize(4 + 4 * quadwords, 0x77777777);
	auto tagAt = [&](uint32_t quadword, uint64_t tag)
	{
		stream[4 + 4 * quadword] = static_cast<uint32_t>(tag);
		stream[5 + 4 * quadword] = static_cast<uint32_t>(tag >> 32);
		stream[6 + 4 * quadword] = 0;
		stream[7 + 4 * quadword] = 0;
	};
	tagAt(0, first);
	// The first packet takes its tag and 0x7FFF data quadwords, 0x8000 in all, so the second tag
	// comes right after them.
	tagAt(0x8000, second);
	stream.insert(stream.end(), {Stmod(1), 0, 0, 0});
	Send(stream);
	m_gs->Sync();
	size_t imageBytes = 0;
	for(const auto& event : m_gs->events)
	{
		imageBytes += event.image.size();
	}
	EXPECT_EQ((0x7FFFU + 0x7FFEU) * 16, imageBytes);
	EXPECT_EQ(1U, Vpu1().GetMode());
	EXPECT_EQ(0U, Vpu1().GetStat());
}

TEST_F(VIFTest, DisabledTransfersAreDropped)
{
	m_vif.SetEnabled(false);
	uint32_t count = Place({Stcycl(1, 1), Unpack(V4_32, 1, 0), 1, 2, 3, 4, Code(0x14)});
	// The full count is returned although nothing is processed: a DMA channel would see its
	// transfer as finished and not stall.
	EXPECT_EQ(count, m_vif.ReceiveVif1(PACKET_ADDRESS, count, 0, false));
	EXPECT_TRUE(VuMemoryAsExpected());
	EXPECT_EQ(0U, Vpu1().GetCycle());
	EXPECT_EQ(0U, m_vif.GetVpuStat());
	m_vif.Reset();
	// A reset enables transfers again.
	EXPECT_TRUE(m_vif.IsEnabled());
}

TEST_F(VIFTest, ChannelZeroTakesEverythingAndDoesNothing)
{
	uint32_t count = Place({Stcycl(1, 1), Unpack(V4_32, 1, 0), 1, 2, 3, 4, Code(0x14)});
	EXPECT_EQ(count, m_vif.ReceiveVif0(PACKET_ADDRESS, count, 0, false));
	EXPECT_EQ(0U, m_vif.GetVpuStat());
	EXPECT_EQ(0U, m_vif.GetVpu0().GetCycle());
	// The double-buffer registers belong to VIF1; asking the other unit for TOP is an error and
	// doesn't read as zero.
	EXPECT_THROW(m_vif.GetVpu0().GetTOP(), std::exception);
}

TEST_F(VIFTest, StateKeepsTheRegistersAndEmptiesTheReader)
{
	// Leaves VIF1 inside a V3-32 element with 8 bytes read, double
	// buffering set up and VU1 running.
	Send({Code(0x30), 1, 2, 3, 4, Code(0x31), 5, 6, 7, 8, Code(0x20), 0x1B, Code(0x03, 0, 0x40), Code(0x02, 0, 0x80),
	      Code(0x04, 0, 0x99), Code(0x14, 0, 0x10), Stmod(1), Stcycl(1, 1)});
	// The UNPACK asks for two 12-byte elements and gets 8 bytes, so the VIF stops in the middle of
	// the first.
	uint32_t count = Place({0, Unpack(V3_32, 2, 0), 0x10, 0x20});
	ASSERT_EQ(count, m_vif.ReceiveVif1(PACKET_ADDRESS, count, 0, false));
	ASSERT_EQ(CVPU::STAT_VPS_WAITING, Vpu1().GetStat() & CVPU::STAT_VPS);

	std::string archiveBytes;
	{
		Framework::CMemStream output;
		Framework::CZipArchiveWriter writer;
		m_vif.SaveState(writer);
		writer.Write(output);
		// The archive is copied to a string, so that it can be opened several times after the
		// stream is gone.
		archiveBytes.assign(reinterpret_cast<const char*>(output.GetBuffer()), output.GetSize());
	}
	std::vector<std::string> names;
	{
		Framework::CPtrStream input(archiveBytes.data(), archiveBytes.size());
		Framework::CZipArchiveReader reader(input);
		for(const std::string& name : reader.ListMemberNames(".*"))
		{
			names.push_back(name);
		}
	}
	EXPECT_EQ(CVIF::GetStateMemberNames(),
	          (std::vector<std::string>{"vif/regs.xml", "vif/vpu_0.xml", "vif/vpu_1.xml", "vif/vpu1_1.xml"}));
	// Sorted, because the order of the members in the archive isn't part of what is checked.
	std::sort(names.begin(), names.end());
	EXPECT_EQ(names, (std::vector<std::string>{"vif/regs.xml", "vif/vpu1_1.xml", "vif/vpu_0.xml", "vif/vpu_1.xml"}));

	// Each member's registers, by name, with their values as the XML text
	// gives them.
	auto registers = [&archiveBytes](const char* member)
	{
		// A new reader is opened for each member, so the calls don't depend on one another.
		Framework::CPtrStream input(archiveBytes.data(), archiveBytes.size());
		Framework::CZipArchiveReader reader(input);
		auto stream = reader.OpenMember(member);
		std::unique_ptr<Framework::Xml::CNode> document(Framework::Xml::CParser::Parse(*stream));
		std::vector<std::pair<std::string, std::string>> result;
		// A member that can't be parsed gives an empty list, which then fails the comparison
		// instead of crashing.
		if(document)
		{
			for(Framework::Xml::CNode* node : document->FindNodesByPath("RegisterFile/Register"))
			{
				result.emplace_back(node->GetAttribute("Name"), node->GetAttribute("Value"));
			}
		}
		// Sorted by name in character order, which is why the lower-case readTick and writeTick
		// come last in the expected lists.
		std::sort(result.begin(), result.end());
		return result;
	};
	typedef std::vector<std::pair<std::string, std::string>> REGISTERS;
	EXPECT_EQ(registers("vif/regs.xml"), (REGISTERS{{"VPU_STAT", "00000100"}}));
	// TOP is BASE, and TOPS is BASE + OFST = 0x40 + 0x80 = 0xC0, as the MSCAL in the stream left
	// them.
	EXPECT_EQ(registers("vif/vpu1_1.xml"),
	          (REGISTERS{{"BASE", "00000040"}, {"OFST", "00000080"}, {"TOP", "00000040"}, {"TOPS", "000000C0"}}));
	// CODE is the interrupted UNPACK, 0x68 with NUM 2, and NUM still holds 2 because no element
	// was completed. STAT 0x81 combines DBF with the wait for data.
	EXPECT_EQ(registers("vif/vpu_1.xml"), (REGISTERS{{"CODE", "68020000"},
	                                                 {"COL0", "00000005"},
	                                                 {"COL1", "00000006"},
	                                                 {"COL2", "00000007"},
	                                                 {"COL3", "00000008"},
	                                                 {"CYCLE", "00000101"},
	                                                 {"ITOP", "00000099"},
	                                                 {"ITOPS", "00000099"},
	                                                 {"MASK", "0000001B"},
	                                                 {"MODE", "00000001"},
	                                                 {"NUM", "00000002"},
	                                                 {"ROW0", "00000001"},
	                                                 {"ROW1", "00000002"},
	                                                 {"ROW2", "00000003"},
	                                                 {"ROW3", "00000004"},
	                                                 {"STAT", "00000081"},
	                                                 {"readTick", "00000000"},
	                                                 {"writeTick", "00000000"}}));
	// As many registers as the list for the other unit has.
	EXPECT_EQ(registers("vif/vpu_0.xml").size(), 18U);

	m_vif.Reset();
	// Gives LoadState a compiled block to discard: code compiled before a load can't be assumed to
	// match the memory after it.
	Vpu1().GetExecutor().CreateBlock(0, 4);
	{
		Framework::CPtrStream input(archiveBytes.data(), archiveBytes.size());
		Framework::CZipArchiveReader reader(input);
		m_vif.LoadState(reader);
	}
	EXPECT_EQ(0U, Vpu1().GetExecutor().GetBlockCount());
	EXPECT_EQ(CVIF::VPU_STAT_VU1_RUNNING, m_vif.GetVpuStat());
	for(unsigned int i = 0; i < 4; i++)
	{
		EXPECT_EQ(i + 1, Vpu1().GetRow(i));
		EXPECT_EQ(i + 5, Vpu1().GetCol(i));
	}
	EXPECT_EQ(0x1BU, Vpu1().GetMask());
	EXPECT_EQ(1U, Vpu1().GetMode());
	EXPECT_EQ(0x0101U, Vpu1().GetCycle());
	EXPECT_EQ(0x99U, Vpu1().GetITOP());
	EXPECT_EQ(0x99U, Vpu1().GetITOPS());
	EXPECT_EQ(0x40U, Vpu1().GetBASE());
	EXPECT_EQ(0x80U, Vpu1().GetOFST());
	EXPECT_EQ(0x40U, Vpu1().GetTOP());
	EXPECT_EQ(0xC0U, Vpu1().GetTOPS());
	EXPECT_EQ(CVPU::STAT_DBF | CVPU::STAT_VPS_WAITING, Vpu1().GetStat());

	// The 8 bytes read before the save are gone: the element is made of
	// the next block's first 12 bytes. MODE 1 adds ROW.
	EndVu1();
	Send({0x100, 0x200, 0x300, 0x400, 0x500, 0x600});
	// The sums with ROW are 0x100 + 1, 0x200 + 2, 0x300 + 3 and 0 + 4. Had the saved 8 bytes been
	// kept, x and y would have come from 0x10 and 0x20.
	Expect(0, {0x101, 0x202, 0x303, 4});
	// The w component builds on the element before it: 4 + 4 = 8.
	Expect(1, {0x401, 0x502, 0x603, 8});
	EXPECT_TRUE(VuMemoryAsExpected());
	// With both elements written the command is over and the wait for data ends.
	EXPECT_EQ(0U, Vpu1().GetStat() & CVPU::STAT_VPS);
}

namespace
{
	// VU1 with its memories and instruction set, behind DMA channel 1.
	class VIFWithVu1Test : public VIFTest
	{
	protected:
		enum : uint32_t
		{
			D1_CHCR = 0x10009000,
			D1_MADR = 0x10009010,
			D1_QWC = 0x10009020,
		};

		VIFWithVu1Test()
		    : m_ee(std::make_unique<CMIPSCpu>())
		    , m_vuInstructionSet(1)
		    , m_dmac(m_ram.get(), m_spr.get(), *m_ee)
		{
			// VU1 fetches its code and its data from separate memories, so both start at address 0
			// in maps of their own. The end addresses are inclusive, hence the size minus one.
			CMemoryMap& map = *m_vu1->memoryMap;
			map.InsertMemoryRegion(CMemoryMap::MAP_INSTRUCTION, 0, PS2::MICROMEM1_SIZE - 1, m_microMem1.get(), 0);
			map.InsertMemoryRegion(CMemoryMap::MAP_READ, 0, PS2::VUMEM1_SIZE - 1, m_vuMem1.get(), 0);
			map.InsertMemoryRegion(CMemoryMap::MAP_WRITE, 0, PS2::VUMEM1_SIZE - 1, m_vuMem1.get(), 0);
			m_vu1->instructionSet = &m_vuInstructionSet;
			m_vu1->addressTranslator = &CMIPSCpu::TranslateAddressDefault;
			m_vu1->ResetState();
			// The returned count tells the channel how much was taken; what is refused stays in
			// QWC for a later Execute.
			m_dmac.GetChannel(1).receiver = [this](uint32_t address, uint32_t count, uint32_t param, bool tag)
			{ return m_vif.ReceiveVif1(address, count, param, tag); };
		}

		// Pairs as (lower, upper) words.
		void WriteProgram(uint32_t address, const std::vector<std::pair<uint32_t, uint32_t>>& pairs)
		{
			// The lower instruction goes to the lower address of each 8-byte pair. The address is
			// in bytes, unlike the immediate of an MSCAL.
			for(const auto& pair : pairs)
			{
				memcpy(m_microMem1.get() + address, &pair.first, 4);
				memcpy(m_microMem1.get() + address + 4, &pair.second, 4);
				address += 8;
			}
		}

		std::unique_ptr<CMIPSCpu> m_ee;
		CMA_VU m_vuInstructionSet;
		CDMAC m_dmac;
	};

	const uint32_t UPPER_NOP = 0x000002FF;
	// UPPER_NOP with bit 30, the E bit, set. The program ends after the pair that follows this
	// one.
	const uint32_t UPPER_NOP_E = 0x400002FF;
	const uint32_t LOWER_NOP = 0x8000033C;

	// IADDIU VIt, VI0, immediate.
	uint32_t Iaddiu(uint32_t it, uint32_t immediate)
	{
		// Iaddiu(1, 5) is 0x10010005. The source register field is left at zero for VI0. The
		// instruction keeps just the low 11 bits of its immediate together, so values must stay
		// below 0x800 here.
		return 0x10000000 | (it << 16) | immediate;
	}
}

TEST_F(VIFWithVu1Test, MscalWhileVu1RunsStallsTheChannelUntilTheEBit)
{
	// Program A sets VI1 and VI2, program B at 0x20 VI3.
	WriteProgram(0, {{Iaddiu(1, 5), UPPER_NOP}, {LOWER_NOP, UPPER_NOP_E}, {Iaddiu(2, 7), UPPER_NOP}});
	// The second MSCAL's immediate of 4 leads here: 4 * 8 = 0x20.
	WriteProgram(0x20, {{Iaddiu(3, 9), UPPER_NOP_E}, {LOWER_NOP, UPPER_NOP}});
	uint32_t count =
	    Place({Code(0x14, 0, 0), Code(0x14, 0, 4), 0, 0, 0, 0, Stcycl(1, 1), Unpack(V4_32, 1, 0), 1, 2, 3, 4});
	m_dmac.SetRegister(D1_MADR, PACKET_ADDRESS);
	m_dmac.SetRegister(D1_QWC, count);
	// Written last because bit 0x100 starts the channel at once; bit 0 sets the direction from
	// memory to the device.
	m_dmac.SetRegister(D1_CHCR, 0x101);
	Dmac::CChannel& channel = m_dmac.GetChannel(1);
	EXPECT_EQ(0x100U, channel.CHCR & 0x100);
	// One of three quadwords was taken: it holds both MSCALs, and the second one waits for VU1.
	// The channel therefore stays active with 2 left.
	EXPECT_EQ(2U, channel.QWC);
	EXPECT_EQ(CVPU::STAT_VEW, Vpu1().GetStat() & CVPU::STAT_VEW);
	// The start has set the pc but run nothing; instructions are executed by ExecuteMicroProgram.
	EXPECT_EQ(0U, m_vu1->state.pc);

	// Resuming the channel while VU1 runs changes nothing.
	channel.Execute();
	EXPECT_EQ(2U, channel.QWC);
	EXPECT_TRUE(VuMemoryAsExpected());

	// Program A runs to its E bit; the resumed channel starts program B and
	// goes on with the UNPACK.
	Vpu1().ExecuteMicroProgram(false);
	EXPECT_FALSE(Vpu1().IsRunning());
	EXPECT_EQ(5U, m_vu1->state.vi[1]);
	// VI2 is set by the pair after the one with the E bit, which still has to run.
	EXPECT_EQ(7U, m_vu1->state.vi[2]);
	channel.Execute();
	EXPECT_EQ(0U, channel.CHCR & 0x100);
	// The stored MSCAL has started program B, and the UNPACK after it went through, as it doesn't
	// have to wait for VU1.
	EXPECT_TRUE(Vpu1().IsRunning());
	EXPECT_EQ(0x20U, m_vu1->state.pc);
	Expect(0, {1, 2, 3, 4});
	EXPECT_TRUE(VuMemoryAsExpected());

	Vpu1().ExecuteMicroProgram(false);
	EXPECT_FALSE(Vpu1().IsRunning());
	// Program B carries its E bit on the first pair, so VI3 is set there and the NOP pair after it
	// closes the run.
	EXPECT_EQ(9U, m_vu1->state.vi[3]);
	EXPECT_EQ(0U, Vpu1().GetStat());
}
