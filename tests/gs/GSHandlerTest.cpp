/*
 * Drives a GS handler with register writes, image data and privileged register accesses, then
 * checks what is left in local memory, in the registers, in the transfer counters and in the list
 * of ranges reported as changed. Helpers pack the transfer registers, make test data and build the
 * expected copy of local memory. A typical check applies a transfer's setup, sends its data with
 * Image and compares memory and reports, so the setup has to come before the data. Calls such as
 * UpdateViewport and Flip are posted to a GS thread, so Sync comes before their effects are read.
 * The later tests pass the state through a zip archive held in memory and stop the thread while
 * calls may still be queued.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>
#include "framework/MemStream.h"
#include "framework/PtrStream.h"
#include "framework/ZipArchiveReader.h"
#include "framework/ZipArchiveWriter.h"
#include "framework/state/MemoryStateFile.h"
#include "tests/TestSupport.h"
#include "tests/gs/GSHandlerStub.h"

using TestSupport::CGSHandlerStub;
typedef CGSHandler::RegisterWrite RegisterWrite;

namespace
{
	// Fills the destination half of the register and leaves the lower 32 bits zero. The casts come
	// before the shifts because shifting a 32-bit value by 32 or more is undefined.
	// BitBltBuf(0x10, 1, 0) gives 0x0001001000000000.
	uint64_t BitBltBuf(uint32_t dbp, uint32_t dbw, uint32_t dpsm)
	{
		return (static_cast<uint64_t>(dbp) << 32) | (static_cast<uint64_t>(dbw) << 48) |
		       (static_cast<uint64_t>(dpsm) << 56);
	}

	// The destination corner goes into the upper half, x at bit 32 and y at bit 48: (8, 2) gives
	// 0x0002000800000000.
	uint64_t TrxPos(uint32_t dsax, uint32_t dsay)
	{
		return (static_cast<uint64_t>(dsax) << 32) | (static_cast<uint64_t>(dsay) << 48);
	}

	// Width in the lower word, height in the upper one: 4 x 2 pixels give 0x0000000200000004.
	uint64_t TrxReg(uint32_t rrw, uint32_t rrh)
	{
		return rrw | (static_cast<uint64_t>(rrh) << 32);
	}

	// Builds the four writes that set up an upload. TRXDIR comes last because on the GS the write
	// to it starts the transfer, with the values the other three registers hold by then.
	std::vector<RegisterWrite> Transfer(uint32_t dbp, uint32_t dbw, uint32_t psm, uint32_t dsax, uint32_t dsay,
	                                    uint32_t rrw, uint32_t rrh, uint64_t direction = 0)
	{
		return {
		    {CGSHandler::GS_REG_BITBLTBUF, BitBltBuf(dbp, dbw, psm)},
		    {CGSHandler::GS_REG_TRXPOS, TrxPos(dsax, dsay)},
		    {CGSHandler::GS_REG_TRXREG, TrxReg(rrw, rrh)},
		    {CGSHandler::GS_REG_TRXDIR, direction},
		};
	}

	// The bytes go up in steps of 7 modulo 256. As 7 is odd, a value comes back after 256 bytes
	// and no sooner, so a byte that lands in the wrong place nearby shows up. Another seed gives
	// different data of the same length.
	std::vector<uint8_t> Pattern(size_t size, uint8_t seed = 1)
	{
		std::vector<uint8_t> data(size);
		for(size_t i = 0; i < size; i++)
		{
			data[i] = static_cast<uint8_t>(seed + i * 7);
		}
		return data;
	}

	// memcpy lets the address be unaligned. The result is in host byte order, and the expected
	// values in the tests are written for a little-endian host: bytes 1 2 3 4 read as 0x04030201.
	uint32_t Word(const uint8_t* ram, uint32_t address)
	{
		uint32_t value;
		memcpy(&value, ram + address, 4);
		return value;
	}

	void PutWord(std::vector<uint8_t>& ram, uint32_t address, uint32_t value)
	{
		memcpy(ram.data() + address, &value, 4);
	}

	// Local memory compared whole, so that a stray write shows up.
	::testing::AssertionResult RamEquals(const CGSHandlerStub& gs, const std::vector<uint8_t>& expected)
	{
		const uint8_t* ram = gs.Ram();
		// The expected vector has to hold RAMSIZE bytes, since it is indexed up to there unless a
		// difference ends the loop.
		for(uint32_t i = 0; i < CGSHandler::RAMSIZE; i++)
		{
			if(ram[i] != expected[i])
			{
				// The casts to int make the stream print numbers; a uint8_t would come out as a
				// character.
				return ::testing::AssertionFailure()
				       << "byte 0x" << std::hex << i << " is 0x" << int(ram[i]) << ", expected 0x" << int(expected[i]);
			}
		}
		return ::testing::AssertionSuccess();
	}

	// Stands for the memory of a new handler, which starts zeroed. Tests put the words they expect
	// on top of it.
	std::vector<uint8_t> EmptyRam()
	{
		return std::vector<uint8_t>(CGSHandler::RAMSIZE, 0);
	}

	// Pairs of start address and length, both in bytes, in the order in which the handler reported
	// them.
	typedef std::vector<std::pair<uint32_t, uint32_t>> RangeList;
}

TEST(GSHandlerTest, Ct32TransferWritesItsRectangleAndDiscardsTheRest)
{
	CGSHandlerStub gs;
	gs.Apply(Transfer(0x10, 1, CGsPixelFormats::PSMCT32, 0, 0, 16, 2));
	EXPECT_EQ(gs.Transfer().size, 128u);
	EXPECT_EQ(gs.Transfer().column, 0u);
	EXPECT_EQ(gs.Transfer().row, 0u);

	// 72 bytes more than the 16 x 2 x 4 = 128 the transfer takes. The surplus has to be cut off
	// and the counter has to stop at 0 instead of running below it.
	auto data = Pattern(200);
	gs.Image(data);
	EXPECT_EQ(gs.Transfer().size, 0u);
	// Base 0x10 x 256. Rows 0 and 1 are column 0 of blocks 0 (x 0-7) and 1
	// (x 8-15); row 0 takes the words 0 1 4 5 8 9 12 13 of each column,
	// row 1 the words 2 3 6 7 10 11 14 15.
	const uint32_t addresses[2][16] = {
	    {0x1000, 0x1004, 0x1010, 0x1014, 0x1020, 0x1024, 0x1030, 0x1034, 0x1100, 0x1104, 0x1110, 0x1114, 0x1120, 0x1124,
	     0x1130, 0x1134},
	    {0x1008, 0x100C, 0x1018, 0x101C, 0x1028, 0x102C, 0x1038, 0x103C, 0x1108, 0x110C, 0x1118, 0x111C, 0x1128, 0x112C,
	     0x1138, 0x113C},
	};
	auto expected = EmptyRam();
	for(uint32_t y = 0; y < 2; y++)
	{
		for(uint32_t x = 0; x < 16; x++)
		{
			// Source data are plain rows of 16 pixels, so pixel (8, 1) is at byte (16 + 8) x 4 =
			// 96 and belongs at 0x1108.
			uint32_t word;
			memcpy(&word, data.data() + (y * 16 + x) * 4, 4);
			PutWord(expected, addresses[y][x], word);
		}
	}
	EXPECT_TRUE(RamEquals(gs, expected));
	// The pages the two rows cover: the buffer's first.
	EXPECT_EQ(gs.transfers, (RangeList{{0x1000, 8192}}));

	// Nothing is expected any more: further data are dropped.
	gs.Image(Pattern(64, 99));
	// The second block was made with another seed, so memory would differ if any of it had been
	// written.
	EXPECT_TRUE(RamEquals(gs, expected));
	EXPECT_EQ(gs.transfers.size(), 1u);
}

TEST(GSHandlerTest, UnchangedMemoryRaisesNoImageTransfer)
{
	CGSHandlerStub gs;
	// Zeros into zeroed memory.
	gs.Apply(Transfer(0, 1, CGsPixelFormats::PSMCT32, 0, 0, 16, 2));
	// The full 128 bytes are consumed, but no byte of memory changes, and a report depends on a
	// change.
	gs.Image(std::vector<uint8_t>(128, 0));
	EXPECT_TRUE(gs.transfers.empty());

	// The counter ran down to 0 with the zeros, so the same rectangle has to be set up again
	// before it takes data.
	gs.Apply(Transfer(0, 1, CGsPixelFormats::PSMCT32, 0, 0, 16, 2));
	gs.Image(Pattern(128));
	EXPECT_EQ(gs.transfers.size(), 1u);
	// The same data again.
	gs.Apply(Transfer(0, 1, CGsPixelFormats::PSMCT32, 0, 0, 16, 2));
	gs.Image(Pattern(128));
	EXPECT_EQ(gs.transfers.size(), 1u);
	EXPECT_EQ(gs.Transfer().size, 0u);
	// The change mark is clear again at the end, so it can't make the next transfer report memory
	// it left alone.
	EXPECT_EQ(gs.Transfer().dirty, 0u);
}

TEST(GSHandlerTest, Psmt4PixelEightTwoIsNibbleTwelveOfWordEight)
{
	CGSHandlerStub gs;
	gs.Apply(Transfer(0, 2, CGsPixelFormats::PSMT4, 8, 2, 2, 1));
	EXPECT_EQ(gs.Transfer().size, 1u);
	// Low nibble first: 5 for (8, 2), 0xA for (9, 2).
	gs.Image({0xA5});
	auto expected = EmptyRam();
	// Column 0 of block 0: (8, 2) in word ColumnT8[1][0][0] = 8 and
	// (9, 2) in word ColumnT8[1][0][1] = 9, both at shift 8 + 4.
	PutWord(expected, 8 * 4, 0x5 << 12);
	// Word 9 is at byte 36. Only bits 12-15 are filled, so the comparison also shows whether the
	// neighbouring nibbles were left alone.
	PutWord(expected, 9 * 4, 0xA << 12);
	EXPECT_TRUE(RamEquals(gs, expected));
}

// The count is width x height x bits / 8. For 30 pixels that is 30 x 24 / 8 = 90 at 24 bits and 30
// x 4 / 8 = 15 at 4 bits; a code that is no known format expects nothing.
TEST(GSHandlerTest, ExpectedBytesFollowTheFormat)
{
	struct CASE
	{
		uint32_t psm;
		uint32_t expected;
	};
	// 10 x 3 pixels.
	const CASE cases[] = {
	    {CGsPixelFormats::PSMCT32, 120},
	    {CGsPixelFormats::PSMCT24, 90},
	    {CGsPixelFormats::PSMCT16, 60},
	    {CGsPixelFormats::PSMCT16S, 60},
	    {CGsPixelFormats::PSMT8, 30},
	    {CGsPixelFormats::PSMT8H, 30},
	    {CGsPixelFormats::PSMT4, 15},
	    {CGsPixelFormats::PSMT4HL, 15},
	    {CGsPixelFormats::PSMT4HH, 15},
	    {CGsPixelFormats::PSMZ32, 120},
	    {CGsPixelFormats::PSMZ24, 90},
	    {CGsPixelFormats::PSMZ16, 60},
	    {CGsPixelFormats::PSMZ16S, 60},
	    {0x3F, 0},
	    {0x05, 0},
	};
	// One handler serves the whole table and gets no data in between, so each setup has to replace
	// the count before it. 0x3F, for example, must bring the 60 of the previous case down to 0.
	CGSHandlerStub gs;
	for(const auto& c : cases)
	{
		gs.Apply(Transfer(0, 1, c.psm, 0, 0, 10, 3));
		EXPECT_EQ(gs.Transfer().size, c.expected) << "psm " << c.psm;
	}
}

TEST(GSHandlerTest, TransferDirectionIsNotLookedAt)
{
	CGSHandlerStub gs;
	for(uint64_t direction : {1, 2, 3})
	{
		gs.Apply(Transfer(0, 1, CGsPixelFormats::PSMCT32, 0, 0, 4, 4, direction));
		// 4 x 4 pixels of 4 bytes, started afresh by each setup although the one before it
		// received no data.
		EXPECT_EQ(gs.Transfer().size, 64u);
	}
}

TEST(GSHandlerTest, Ct24DataFillTheLowBytesEvenWhenAPixelIsSplit)
{
	CGSHandlerStub gs;
	gs.Apply(Transfer(0, 1, CGsPixelFormats::PSMCT32, 0, 0, 4, 1));
	// The top bytes 0xA0 to 0xA3 differ from pixel to pixel, so the later check shows that each
	// one survived in its own word.
	gs.Image({0x11, 0x11, 0x11, 0xA0, 0x22, 0x22, 0x22, 0xA1, 0x33, 0x33, 0x33, 0xA2, 0x44, 0x44, 0x44, 0xA3});
	// Drops the report of the preparing upload, so that what is counted below comes from the
	// 24-bit transfer.
	gs.transfers.clear();

	gs.Apply(Transfer(0, 1, CGsPixelFormats::PSMCT24, 0, 0, 4, 1));
	EXPECT_EQ(gs.Transfer().size, 12u);
	// Pixel 1 arrives in two blocks.
	gs.Image({0x01, 0x02, 0x03, 0x04, 0x05});
	// Five bytes complete pixel 0 and bring two bytes of pixel 1. Memory has changed by now, but
	// the report waits until the transfer has received its last byte.
	EXPECT_TRUE(gs.transfers.empty());
	// 0x06 joins the 0x04 and 0x05 of the previous block. Pixel 1 becomes 0x060504 below its old
	// top byte 0xA1, and the nine bytes left are three whole pixels or the rest of one.
	gs.Image({0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C});
	EXPECT_EQ(gs.Transfer().size, 0u);
	auto expected = EmptyRam();
	// Pixels 0-3 of row 0: words 0, 1, 4 and 5 of the first column.
	PutWord(expected, 0x00, 0xA0030201);
	PutWord(expected, 0x04, 0xA1060504);
	PutWord(expected, 0x10, 0xA2090807);
	PutWord(expected, 0x14, 0xA30C0B0A);
	EXPECT_TRUE(RamEquals(gs, expected));
	EXPECT_EQ(gs.transfers, (RangeList{{0, 8192}}));
}

// Both formats place pixels alike within a block but order the blocks of a page differently, so
// the same coordinates give two addresses.
TEST(GSHandlerTest, Ct16AndCt16SUseTheirOwnBlocks)
{
	for(uint32_t psm : {CGsPixelFormats::PSMCT16, CGsPixelFormats::PSMCT16S})
	{
		CGSHandlerStub gs;
		// Two pixels at (32, 8): block BlockCT16[1][2] = 9, BlockCT16S[1][2] = 17.
		gs.Apply(Transfer(0, 1, psm, 32, 8, 2, 1));
		EXPECT_EQ(gs.Transfer().size, 4u);
		gs.Image({0x34, 0x12, 0x78, 0x56});
		uint32_t block = (psm == CGsPixelFormats::PSMCT16) ? 9 : 17;
		// Block 9 starts at byte 2304 and block 17 at 4352. Halfword 2 is 4 bytes into the block,
		// so bytes 2 and 3 between the two pixels stay zero.
		auto expected = EmptyRam();
		// (32, 8) is halfword 0 of column 0, (33, 8) halfword ColumnCT16[0][1] = 2.
		expected[block * 256 + 0] = 0x34;
		expected[block * 256 + 1] = 0x12;
		expected[block * 256 + 4] = 0x78;
		expected[block * 256 + 5] = 0x56;
		EXPECT_TRUE(RamEquals(gs, expected)) << "psm " << psm;
		EXPECT_EQ(gs.transfers.size(), 1u);
	}
}

TEST(GSHandlerTest, Psmt8WritesBytes)
{
	CGSHandlerStub gs;
	// Two pixels by three rows, one byte each. The third row is there because it moves to another
	// byte lane of its words.
	gs.Apply(Transfer(0, 2, CGsPixelFormats::PSMT8, 0, 0, 2, 3));
	gs.Image({1, 2, 3, 4, 5, 6});
	auto expected = EmptyRam();
	// (0, 0) byte 0, (1, 0) word 1; (0, 1) word 2, (1, 1) word 3;
	// (0, 2) word 8 byte 1, (1, 2) word 9 byte 1.
	expected[0] = 1;
	expected[4] = 2;
	expected[8] = 3;
	expected[12] = 4;
	// Byte 1 of word 8 is at 8 x 4 + 1 = 33, and byte 1 of word 9 at 37.
	expected[33] = 5;
	expected[37] = 6;
	EXPECT_TRUE(RamEquals(gs, expected));
}

TEST(GSHandlerTest, HighFormatsWriteOnlyTheirBitsAndAlwaysReport)
{
	// The result for two pixels whose data share their words with older 32-bit pixels. With 4-bit
	// data the low nibble goes to pixel 0: 0xC3 in PSMT4HL turns 0x12 into 0x13 at (0, 0) and 0x9A
	// into 0x9C at (1, 0).
	struct CASE
	{
		uint32_t psm;
		uint8_t data;
		uint32_t pixel0;
		uint32_t pixel1;
	};
	// Over words 0x12345678 at (0, 0) and 0x9ABCDEF0 at (1, 0).
	const CASE cases[] = {
	    {CGsPixelFormats::PSMT8H, 0xAB, 0xAB345678, 0x00BCDEF0},
	    {CGsPixelFormats::PSMT4HL, 0xC3, 0x13345678, 0x9CBCDEF0},
	    {CGsPixelFormats::PSMT4HH, 0xC3, 0x32345678, 0xCABCDEF0},
	};
	for(const auto& c : cases)
	{
		// A new handler for each case, so that both words start from the same values and the
		// reports count from zero.
		CGSHandlerStub gs;
		gs.Apply(Transfer(0, 1, CGsPixelFormats::PSMCT32, 0, 0, 2, 1));
		gs.Image({0x78, 0x56, 0x34, 0x12, 0xF0, 0xDE, 0xBC, 0x9A});
		gs.transfers.clear();
		bool eight = (c.psm == CGsPixelFormats::PSMT8H);
		gs.Apply(Transfer(0, 1, c.psm, 0, 0, 2, 1));
		// Two pixels take two bytes at 8 bits but a single byte at 4 bits.
		gs.Image(eight ? std::vector<uint8_t>{c.data, 0x00} : std::vector<uint8_t>{c.data});
		EXPECT_EQ(Word(gs.Ram(), 0), c.pixel0) << "psm " << c.psm;
		EXPECT_EQ(Word(gs.Ram(), 4), c.pixel1) << "psm " << c.psm;
		EXPECT_EQ(gs.transfers.size(), 1u);
		// The same data once more: still reported.
		gs.Apply(Transfer(0, 1, c.psm, 0, 0, 2, 1));
		gs.Image(eight ? std::vector<uint8_t>{c.data, 0x00} : std::vector<uint8_t>{c.data});
		// This differs from PSMCT32, where repeating the same data raises no second report. Code
		// that relies on reports can't take one for these formats as proof of a change.
		EXPECT_EQ(gs.transfers.size(), 2u) << "psm " << c.psm;
	}
}

TEST(GSHandlerTest, FormatsWithoutALayoutConsumeTheirDataOnly)
{
	CGSHandlerStub gs;
	gs.Apply(Transfer(0, 1, CGsPixelFormats::PSMZ32, 0, 0, 2, 1));
	gs.Image(Pattern(8));
	// The 8 bytes are counted off as for any 32-bit format, although no pixel is stored and
	// nothing is reported.
	EXPECT_EQ(gs.Transfer().size, 0u);
	EXPECT_TRUE(RamEquals(gs, EmptyRam()));
	EXPECT_TRUE(gs.transfers.empty());

	gs.Apply(Transfer(0, 1, 0x3F, 0, 0, 2, 1));
	// This code expects 0 bytes, so the data are dropped as if no transfer had been set up.
	gs.Image(Pattern(8));
	EXPECT_TRUE(RamEquals(gs, EmptyRam()));
}

TEST(GSHandlerTest, ImageDataWithoutATransferAreDropped)
{
	CGSHandlerStub gs;
	gs.Image(Pattern(64));
	EXPECT_TRUE(RamEquals(gs, EmptyRam()));
	EXPECT_TRUE(gs.transfers.empty());
}

TEST(GSHandlerTest, RowsAndAddressesWrap)
{
	CGSHandlerStub gs;
	// Row 2047, then row 0.
	gs.Apply(Transfer(0, 1, CGsPixelFormats::PSMCT32, 5, 2047, 1, 2));
	// The 1 belongs to row 2047 and the 2 to the row after it, which is row 0 again because rows
	// count modulo 2048.
	gs.Image({1, 0, 0, 0, 2, 0, 0, 0});
	auto expected = EmptyRam();
	// (5, 2047): page 2047 / 32 = 63, block BlockCT32[255 mod 4][0] = 10,
	// column 1023 mod 4 = 3, word ColumnCT32[1][5] = 11, so 63 x 8192 +
	// 10 x 256 + 3 x 64 + 11 x 4. (5, 0): block 0, column 0, word 9.
	PutWord(expected, 0x7EAEC, 1);
	PutWord(expected, 0x24, 2);
	EXPECT_TRUE(RamEquals(gs, expected));
	// The wrapped rows span every page row of the buffer.
	EXPECT_EQ(gs.transfers, (RangeList{{0, 64 * 8192}}));

	// A buffer in the last page: its second block is at 0.
	gs.Apply(Transfer(0x3FFF, 1, CGsPixelFormats::PSMCT32, 8, 0, 1, 1));
	// Base 0x3FFF x 256 = 0x3FFF00, and x = 8 is one block of 256 bytes further. That makes
	// 0x400000, the size of local memory, so the pixel goes to address 0.
	gs.Image({3, 0, 0, 0});
	// The expected memory carries on from the first half, since the same handler still holds the
	// two earlier words.
	PutWord(expected, 0, 3);
	EXPECT_TRUE(RamEquals(gs, expected));
}

TEST(GSHandlerTest, ImageTransferCoversThePagesOfTheRows)
{
	// A range starts at dbp x 256 + (page row x pages per row + page column) x 8192. For (64, 40)
	// in a buffer two pages wide that is 0x10000 + (1 x 2 + 1) x 8192. Whole pages are reported,
	// however few pixels were written in them.
	struct CASE
	{
		uint32_t dbp;
		uint32_t dbw;
		uint32_t psm;
		uint32_t dsax;
		uint32_t dsay;
		uint32_t rrw;
		uint32_t rrh;
		RangeList expected;
	};
	const CASE cases[] = {
	    // Rows 40-49 of a two-page-wide buffer: its second page row.
	    {0x100, 2, CGsPixelFormats::PSMCT32, 0, 40, 128, 10, {{0x10000 + 2 * 8192, 2 * 8192}}},
	    // Only the right-hand page of that row.
	    {0x100, 2, CGsPixelFormats::PSMCT32, 64, 40, 16, 10, {{0x10000 + 3 * 8192, 8192}}},
	    // Rows 30-33: two page rows.
	    {0x100, 1, CGsPixelFormats::PSMCT32, 0, 30, 8, 4, {{0x10000, 2 * 8192}}},
	    // PSMCT16 pages are 64 rows high.
	    {0, 1, CGsPixelFormats::PSMCT16, 0, 100, 8, 4, {{8192, 8192}}},
	    // PSMT8 pages are 128 wide: a 2-unit buffer has one page a row.
	    {0, 2, CGsPixelFormats::PSMT8, 0, 130, 8, 4, {{2 * 8192, 8192}}},
	    // PSMT4 pages are 128 high.
	    {0, 2, CGsPixelFormats::PSMT4, 0, 130, 8, 4, {{8192, 8192}}},
	    // The last page of memory and the one after it, back at 0.
	    {0x3FE0, 1, CGsPixelFormats::PSMCT32, 0, 0, 1, 64, {{0x3FE000, 8192}, {0, 8192}}},
	};
	for(const auto& c : cases)
	{
		CGSHandlerStub gs;
		gs.Apply(Transfer(c.dbp, c.dbw, c.psm, c.dsax, c.dsay, c.rrw, c.rrh));
		// Sends exactly the number of bytes the handler asks for, so the transfer completes in one
		// call whatever the format, and the report is raised.
		gs.Image(Pattern(gs.Transfer().size));
		EXPECT_EQ(gs.transfers, c.expected) << "psm " << c.psm << " at row " << c.dsay;
	}
}

// Compares the two directions with each other and needs no table of addresses. The rectangles are
// wider than one block and higher than one column, so the path crosses both borders.
TEST(GSHandlerTest, ReadRectsReturnWhatTransfersWrote)
{
	CGSHandlerStub gs;
	auto data32 = Pattern(16 * 3 * 4);
	gs.Apply(Transfer(0x40, 1, CGsPixelFormats::PSMCT32, 0, 0, 16, 3));
	gs.Image(data32);
	std::vector<uint32_t> rect32(16 * 3);
	// The transfer takes its base in units of 256 bytes and the read takes it in bytes: 0x40 x 256
	// = 0x4000.
	gs.ReadRectPSMCT32(rect32.data(), 0x4000, 1, 16, 3);
	EXPECT_EQ(memcmp(rect32.data(), data32.data(), data32.size()), 0);

	for(uint32_t psm : {CGsPixelFormats::PSMCT16, CGsPixelFormats::PSMCT16S})
	{
		// Both formats write to the same base. The seed differs between them, so data left by the
		// first can't pass for the second's.
		auto data16 = Pattern(20 * 5 * 2, static_cast<uint8_t>(psm));
		gs.Apply(Transfer(0x80, 1, psm, 0, 0, 20, 5));
		gs.Image(data16);
		std::vector<uint16_t> rect16(20 * 5);
		if(psm == CGsPixelFormats::PSMCT16)
		{
			gs.ReadRectPSMCT16(rect16.data(), 0x8000, 1, 20, 5);
		}
		else
		{
			gs.ReadRectPSMCT16S(rect16.data(), 0x8000, 1, 20, 5);
		}
		EXPECT_EQ(memcmp(rect16.data(), data16.data(), data16.size()), 0) << "psm " << psm;
	}
}

// A base that is not a multiple of the pixel size puts the first pixel
// across the end of memory: it continues at address 0. The second pixel of
// the row is element 1 of the column, 4 bytes further (at 3 from base
// 0x3FFFFF).
TEST(GSHandlerTest, ReadRectsWrapAtTheEndOfMemory)
{
	CGSHandlerStub gs;
	// Memory is filled directly, because a transfer's base is a multiple of 256 bytes and couldn't
	// produce these odd positions.
	uint8_t* ram = gs.Ram();
	ram[0x3FFFFD] = 0x0D;
	ram[0x3FFFFE] = 0x0E;
	ram[0x3FFFFF] = 0x11;
	for(uint32_t i = 0; i < 8; i++)
	{
		ram[i] = static_cast<uint8_t>(0x21 + i);
	}
	struct CASE32
	{
		uint32_t base;
		uint32_t pixel0;
		uint32_t pixel1;
	};
	// From 0x3FFFFF the bytes are 0x11, then 0x21 0x22 0x23 from address 0, which read as
	// 0x23222111. The second pixel starts at address 3 with 0x24.
	const CASE32 cases32[] = {
	    {0x3FFFFF, 0x23222111, 0x27262524},
	    {0x3FFFFD, 0x21110E0D, 0x25242322},
	    // Bases wrap as well.
	    {0x7FFFFF, 0x23222111, 0x27262524},
	};
	for(const auto& c : cases32)
	{
		uint32_t rect[2] = {};
		gs.ReadRectPSMCT32(rect, c.base, 1, 2, 1);
		EXPECT_EQ(rect[0], c.pixel0) << std::hex << c.base;
		EXPECT_EQ(rect[1], c.pixel1) << std::hex << c.base;
	}
	uint16_t rect16[2] = {};
	gs.ReadRectPSMCT16(rect16, 0x3FFFFF, 1, 2, 1);
	EXPECT_EQ(rect16[0], 0x2111);
	EXPECT_EQ(rect16[1], 0x2524);
	// The next read expects the same values, so the old ones are cleared first. Otherwise a read
	// that stored nothing would pass.
	rect16[0] = rect16[1] = 0;
	gs.ReadRectPSMCT16S(rect16, 0x3FFFFF, 1, 2, 1);
	EXPECT_EQ(rect16[0], 0x2111);
	EXPECT_EQ(rect16[1], 0x2524);
}

TEST(GSHandlerTest, EmptyImageDataChangeNothing)
{
	CGSHandlerStub gs;
	gs.Apply(Transfer(0, 1, CGsPixelFormats::PSMCT32, 0, 0, 2, 1));
	// Goes straight to SendImageData with a null pointer and length 0. Such a call must neither
	// use up the transfer nor end it.
	gs.SendImageData(nullptr, 0);
	gs.Sync();
	EXPECT_EQ(gs.Transfer().size, 8u);
	EXPECT_TRUE(gs.transfers.empty());
	// The transfer still takes its data.
	gs.Image({1, 2, 3, 4, 5, 6, 7, 8});
	EXPECT_EQ(Word(gs.Ram(), 0), 0x04030201u);
	EXPECT_EQ(Word(gs.Ram(), 4), 0x08070605u);
	EXPECT_EQ(gs.transfers, (RangeList{{0, 8192}}));
}

TEST(GSHandlerTest, RegistersPastTheFileAreIgnored)
{
	CGSHandlerStub gs;
	// If numbers were cut to 7 bits, 0x80 would land in register 0 and 0xFF would replace the
	// 0x1234 in register 0x7F. The checks below would show either.
	gs.Apply({{0x7F, 0x1234}, {0x80, 1}, {0xFF, 2}});
	EXPECT_EQ(gs.Register(0x7F), 0x1234u);
	for(uint32_t i = 0; i < 0x7F; i++)
	{
		EXPECT_EQ(gs.Register(i), (i == CGSHandler::GS_REG_PRMODECONT) ? 1u : 0u) << "register " << i;
	}
}

// A code without a bit count gives 0, so a caller that divides by the result has to check it
// first.
TEST(GSHandlerTest, PsmBitsPerPixel)
{
	struct CASE
	{
		uint32_t psm;
		uint32_t bits;
	};
	const CASE cases[] = {
	    {0x00, 32}, {0x1B, 32}, {0x24, 32}, {0x2C, 32}, {0x01, 24}, {0x02, 16}, {0x0A, 16},
	    {0x13, 8},  {0x14, 4},  {0x03, 0},  {0x30, 0},  {0x31, 0},  {0x44, 0},  {0xFF, 0},
	};
	for(const auto& c : cases)
	{
		EXPECT_EQ(CGSHandler::GetPsmBitsPerPixel(c.psm), c.bits) << "psm " << c.psm;
	}
}

TEST(GSHandlerTest, CsrWritesSetTheVSyncFlagAndAcknowledgeIt)
{
	CGSHandlerStub gs;
	// Writing 0 to bit 3 acknowledges nothing, and the write itself raises the flag, which leaves
	// 0x8.
	gs.WritePrivilegedRegister(CGSHandler::GS_CSR, 0);
	EXPECT_EQ(gs.PrivRegs().csr, 0x8u);
	// Bit 2 is set by the read itself.
	EXPECT_EQ(gs.ReadPrivilegedRegister(CGSHandler::GS_CSR), 0xCu);
	// Bit 3 stored, set again, cleared, and bit 13 inverted from the written 0.
	gs.WritePrivilegedRegister(CGSHandler::GS_CSR, 8);
	// The written word replaces the lower half, so bit 2, which the read had set, is gone as well.
	EXPECT_EQ(gs.PrivRegs().csr, 0x2000u);
	EXPECT_EQ(gs.ReadPrivilegedRegister(CGSHandler::GS_CSR), 0x2004u);

	// The halves are written apart: the lower one keeps its 0x2004, including the bit set by the
	// last read.
	gs.WritePrivilegedRegister(CGSHandler::GS_CSR + 4, 0xABCD);
	EXPECT_EQ(gs.PrivRegs().csr, 0x0000ABCD00002004u);
	gs.WritePrivilegedRegister(CGSHandler::GS_CSR, 0);
	// Reading the upper half also sets bit 2 in the lower one, which turns the 0x8 of the last
	// write into the 0xC checked next.
	EXPECT_EQ(gs.ReadPrivilegedRegister(CGSHandler::GS_CSR + 4), 0xABCDu);
	EXPECT_EQ(gs.PrivRegs().csr, 0x0000ABCD0000000Cu);
}

// The start of the blank sets bit 3. Its end clears that bit and inverts bit 13, so 0x2000 comes
// and goes with alternate blanks and two full rounds lead back to 0.
TEST(GSHandlerTest, VerticalBlankFlags)
{
	CGSHandlerStub gs;
	gs.SignalVBlank();
	EXPECT_EQ(gs.PrivRegs().csr, 0x8u);
	gs.EndVBlank();
	EXPECT_EQ(gs.PrivRegs().csr, 0x2000u);
	gs.SignalVBlank();
	gs.EndVBlank();
	EXPECT_EQ(gs.PrivRegs().csr, 0u);
}

TEST(GSHandlerTest, OnlyCsrIsReadable)
{
	CGSHandlerStub gs;
	gs.WritePrivilegedRegister(CGSHandler::GS_IMR, 0xFF00);
	EXPECT_EQ(gs.ReadPrivilegedRegister(0x12001010), 0xCCCCCCCCu);
	EXPECT_EQ(gs.ReadPrivilegedRegister(0x12000000), 0xCCCCCCCCu);
	EXPECT_EQ(gs.ReadPrivilegedRegister(0x12000090), 0xCCCCCCCCu);
	// The write did reach the register. Only reading it back through the bus address gives the
	// filler value.
	EXPECT_EQ(gs.PrivRegs().imr, 0xFF00u);
	// The upper word, with bit 2 set on the way.
	gs.WritePrivilegedRegister(0x12001004, 0x55);
	EXPECT_EQ(gs.ReadPrivilegedRegister(0x12001004), 0x55u);
	// A read of CSR changes state: asking for the upper word left bit 2 set in the lower one.
	EXPECT_EQ(gs.PrivRegs().csr, 0x0000005500000004u);
}

TEST(GSHandlerTest, PrivilegedHalvesAreStoredAlone)
{
	CGSHandlerStub gs;
	// Both circuits on: only the first is shown.
	gs.WritePrivilegedRegister(CGSHandler::GS_PMODE, 3);
	EXPECT_EQ(gs.PrivRegs().pmode, 1u);
	gs.WritePrivilegedRegister(CGSHandler::GS_PMODE + 4, 0x77);
	gs.WritePrivilegedRegister(CGSHandler::GS_PMODE, 0x82);
	// 0x82 has bit 1 without bit 0 and is stored as written; bit 1 was dropped above because both
	// were set. The upper word 0x77 survives the later write to the lower half.
	EXPECT_EQ(gs.PrivRegs().pmode, 0x0000007700000082u);
	gs.WritePrivilegedRegister(CGSHandler::GS_DISPFB1, 0x11);
	gs.WritePrivilegedRegister(CGSHandler::GS_DISPFB1 + 4, 0x22);
	EXPECT_EQ(gs.PrivRegs().dispfb1, 0x0000002200000011u);
	gs.WritePrivilegedRegister(CGSHandler::GS_IMR + 4, 0x33);
	EXPECT_EQ(gs.PrivRegs().imr, 0x0000003300000000u);

	// SMODE1 and BGCOLOR are not kept.
	gs.WritePrivilegedRegister(0x12000010, 0xFFFFFFFF);
	gs.WritePrivilegedRegister(0x120000E0, 0xFFFFFFFF);
	EXPECT_EQ(gs.PrivRegs().dispfb2, 0u);
	EXPECT_EQ(gs.PrivRegs().display1, 0u);
	EXPECT_EQ(gs.PrivRegs().display2, 0u);
	EXPECT_EQ(gs.PrivRegs().csr, 0u);
}

// A 64-bit display register arrives as two words. The upper one is taken as completing it, so a
// lower write alone doesn't update the viewport, while each upper write does so once.
TEST(GSHandlerTest, DisplayUpperWritesUpdateTheViewport)
{
	CGSHandlerStub gs;
	gs.WritePrivilegedRegister(CGSHandler::GS_DISPLAY1, 1);
	gs.WritePrivilegedRegister(CGSHandler::GS_DISPLAY2, 1);
	gs.Sync();
	EXPECT_EQ(gs.viewportCount, 0);
	gs.WritePrivilegedRegister(CGSHandler::GS_DISPLAY1 + 4, 2);
	gs.WritePrivilegedRegister(CGSHandler::GS_DISPLAY2 + 4, 3);
	gs.Sync();
	EXPECT_EQ(gs.viewportCount, 2);
	EXPECT_EQ(gs.PrivRegs().display1, 0x0000000200000001u);
	EXPECT_EQ(gs.PrivRegs().display2, 0x0000000300000001u);
	gs.SetCrtMode(true, 3, true);
	gs.Sync();
	// A change of the CRT mode counts as a viewport update too, the third here.
	EXPECT_EQ(gs.viewportCount, 3);
	EXPECT_EQ(gs.CrtMode(), 3u);
}

// The write to the upper word of DISPFB2 is what ends a frame. It raises OnNewFrame and presents
// once, while the lower word is just stored.
TEST(GSHandlerTest, Dispfb2UpperWriteFlips)
{
	CGSHandlerStub gs;
	int frames = 0;
	gs.OnNewFrame.connect([&]() { frames++; });
	gs.WritePrivilegedRegister(CGSHandler::GS_DISPFB2, 0x100);
	gs.Sync();
	EXPECT_EQ(frames, 0);
	gs.WritePrivilegedRegister(CGSHandler::GS_DISPFB2 + 4, 0x200);
	gs.Sync();
	EXPECT_EQ(frames, 1);
	EXPECT_EQ(gs.flipCount, 1);
	EXPECT_EQ(gs.PrivRegs().dispfb2, 0x0000020000000100u);

	// A skipped frame still signals but presents nothing.
	gs.SetDrawingEnabled(false);
	gs.Flip();
	gs.Sync();
	EXPECT_EQ(frames, 2);
	EXPECT_EQ(gs.flipCount, 1);
}

// The slot runs before the drawing flag is tested, so switching drawing off inside it suppresses
// the very flip that raised the signal. Testing the flag first would give a flipCount of 1.
TEST(GSHandlerTest, NewFrameSlotDecidesAboutThisFlip)
{
	CGSHandlerStub gs;
	// As the machine's frame skip does.
	gs.OnNewFrame.connect([&]() { gs.SetDrawingEnabled(false); });
	gs.Flip();
	gs.Sync();
	EXPECT_EQ(gs.flipCount, 0);
	EXPECT_FALSE(gs.IsDrawingEnabled());
}

TEST(GSHandlerTest, InitializeAndReleaseRunOnTheGSThread)
{
	CGSHandlerStub gs;
	gs.Initialize();
	gs.Sync();
	EXPECT_EQ(gs.initializeCount, 1);
	gs.Release();
	// There is no Sync before this check, so Release has to have finished its work on the GS
	// thread by the time it returns.
	EXPECT_EQ(gs.releaseCount, 1);
}

TEST(GSHandlerTest, ResetRestoresPowerOnValuesButKeepsTheTransfer)
{
	CGSHandlerStub gs;
	gs.Apply(Transfer(0, 1, CGsPixelFormats::PSMCT32, 0, 0, 4, 4));
	// 16 of 64 bytes, which stops the transfer midway with 48 to go. Its counters are then not
	// zero, and a reset that cleared them would be noticed.
	gs.Image(Pattern(16));
	gs.Apply({{CGSHandler::GS_REG_PRMODECONT, 0}, {0x20, 5}});
	gs.WritePrivilegedRegister(CGSHandler::GS_PMODE, 1);
	gs.WritePrivilegedRegister(CGSHandler::GS_CSR + 4, 1);
	gs.WritePrivilegedRegister(CGSHandler::GS_IMR, 1);
	gs.SetCrtMode(true, 2, true);
	gs.SetDrawingEnabled(false);
	// A copy, not a reference, so that it keeps the state from before the reset.
	auto transfer = gs.Transfer();

	gs.Reset();
	for(uint32_t i = 0; i < CGSHandler::REGISTER_COUNT; i++)
	{
		// PRMODECONT was set to 0 above, so the 1 shows that its power-on value was put back.
		EXPECT_EQ(gs.Register(i), (i == CGSHandler::GS_REG_PRMODECONT) ? 1u : 0u) << "register " << i;
	}
	EXPECT_TRUE(RamEquals(gs, EmptyRam()));
	EXPECT_EQ(gs.PrivRegs().pmode, 0u);
	EXPECT_EQ(gs.PrivRegs().csr, 0u);
	EXPECT_EQ(gs.PrivRegs().imr, 0u);
	EXPECT_EQ(gs.CrtMode(), 0u);
	EXPECT_TRUE(gs.IsDrawingEnabled());
	EXPECT_EQ(memcmp(&gs.Transfer(), &transfer, sizeof(transfer)), 0);
}

namespace
{
	// Makes a posted call fail on the GS thread, to see that the exception stays within that call.
	class CThrowingStub : public CGSHandlerStub
	{
	protected:
		void OnUpdateViewport() override
		{
			throw std::runtime_error("Viewport failed.");
		}
	};

	// SaveState adds its members to the writer first, and Write then puts the whole archive into
	// the stream. The bytes are copied out because the stream ends with this function.
	std::vector<uint8_t> WriteArchive(CGSHandler& gs)
	{
		Framework::CZipArchiveWriter writer;
		gs.SaveState(writer);
		Framework::CMemStream stream;
		writer.Write(stream);
		return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
	}

	std::string ReadMember(const std::vector<uint8_t>& archive, const char* name)
	{
		Framework::CPtrStream input(archive.data(), archive.size());
		Framework::CZipArchiveReader reader(input);
		auto member = reader.OpenMember(name);
		std::string contents;
		char buffer[4096];
		uint64_t count = 0;
		// Reads in pieces until Read returns 0. The contents may hold zero bytes, so they are
		// appended by count and not as a C string.
		while((count = member->Read(buffer, sizeof(buffer))) != 0)
		{
			contents.append(buffer, static_cast<size_t>(count));
		}
		return contents;
	}

	// Exceptions from the reader or from LoadState pass through to the caller; the tests of bad
	// archives depend on that.
	void LoadArchive(CGSHandler& gs, const std::vector<uint8_t>& archive)
	{
		Framework::CPtrStream input(archive.data(), archive.size());
		Framework::CZipArchiveReader reader(input);
		gs.LoadState(reader);
	}

	// The tab, the spacing and the CR LF are part of the expected text, because the saved file is
	// compared character by character.
	std::string RegisterLine(const char* name, const char* value)
	{
		return std::string("\t<Register Name=\"") + name + "\" Value=\"" + value + "\" />\r\n";
	}
}

TEST(GSHandlerTest, AFailedCallLeavesTheThreadRunning)
{
	CThrowingStub gs;
	testing::internal::CaptureStdout();
	gs.UpdateViewport();
	// The message is printed on the GS thread, so the failed call has to be over before the
	// captured output is fetched.
	gs.Sync();
	fflush(stdout);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "GS: Viewport failed.\r\n");
	gs.Apply({{0x20, 1}});
	// A later write still being carried out shows that the thread outlived the exception.
	EXPECT_EQ(gs.Register(0x20), 1u);
}

TEST(GSHandlerTest, SaveStateWritesTheFourMembers)
{
	CGSHandlerStub gs;
	gs.Apply(Transfer(0, 1, CGsPixelFormats::PSMCT32, 0, 0, 4, 2));
	gs.Image(Pattern(12));
	gs.WritePrivilegedRegister(CGSHandler::GS_PMODE, 1);
	gs.WritePrivilegedRegister(CGSHandler::GS_DISPLAY1, 0x11);
	gs.WritePrivilegedRegister(CGSHandler::GS_DISPLAY1 + 4, 0x1DF9FF);
	gs.WritePrivilegedRegister(CGSHandler::GS_DISPFB2 + 4, 0x22);
	gs.WritePrivilegedRegister(CGSHandler::GS_IMR, 0x7F00);
	gs.WritePrivilegedRegister(CGSHandler::GS_CSR, 0);
	gs.SetCrtMode(true, 2, false);
	auto archive = WriteArchive(gs);

	auto ram = ReadMember(archive, "gs/ram");
	ASSERT_EQ(ram.size(), 4194304u);
	EXPECT_EQ(memcmp(ram.data(), gs.Ram(), ram.size()), 0);
	auto regs = ReadMember(archive, "gs/regs");
	ASSERT_EQ(regs.size(), 1024u);
	uint64_t trxReg;
	// Registers are stored as 8 bytes each, in the order of their numbers, so 1024 bytes hold 128
	// of them.
	memcpy(&trxReg, regs.data() + CGSHandler::GS_REG_TRXREG * 8, 8);
	EXPECT_EQ(trxReg, TrxReg(4, 2));
	// 32 bytes expected, 12 sent: 20 left, at column 3 of row 0, changed.
	EXPECT_EQ(ReadMember(archive, "gs/trxcontext"), std::string("\x14\0\0\0\x03\0\0\0\0\0\0\0\0\0\0\0\x01\0\0\0", 20));
	// Entries are sorted by name in byte order, which puts CSR before CrtFrameMode. 64-bit
	// registers have 16 hex digits and the CRT values 8. CSR holds 8 although 0 was written,
	// because that write raises bit 3.
	EXPECT_EQ(ReadMember(archive, "gs/privregs.xml"),
	          "<RegisterFile>\r\n" + RegisterLine("CSR", "0000000000000008") +
	              RegisterLine("CrtFrameMode", "00000000") + RegisterLine("CrtInterlated", "00000001") +
	              RegisterLine("CrtMode", "00000002") + RegisterLine("DISPFB1", "0000000000000000") +
	              RegisterLine("DISPFB2", "0000002200000000") + RegisterLine("DISPLAY1", "001DF9FF00000011") +
	              RegisterLine("DISPLAY2", "0000000000000000") + RegisterLine("IMR", "0000000000007F00") +
	              RegisterLine("PMODE", "0000000000000001") + "</RegisterFile>\r\n");
}

TEST(GSHandlerTest, LoadStateRestoresWhatWasSaved)
{
	CGSHandlerStub source;
	source.Apply(Transfer(0x20, 1, CGsPixelFormats::PSMCT32, 0, 0, 8, 8));
	// 100 of 256 bytes, so the state is saved in the middle of the rectangle, after 25 of its 64
	// pixels.
	source.Image(Pattern(100));
	source.Apply({{CGSHandler::GS_REG_ALPHA_1, 0x4400000044}});
	source.WritePrivilegedRegister(CGSHandler::GS_PMODE, 1);
	source.WritePrivilegedRegister(CGSHandler::GS_DISPFB1 + 4, 5);
	source.WritePrivilegedRegister(CGSHandler::GS_CSR + 4, 6);
	source.SetCrtMode(true, 3, true);
	auto archive = WriteArchive(source);

	CGSHandlerStub target;
	// The source has 0 in this register. The load has to overwrite the 9, and merging the two
	// states would leave it there.
	target.Apply({{0x30, 9}});
	LoadArchive(target, archive);
	target.Sync();
	EXPECT_EQ(memcmp(target.Ram(), source.Ram(), CGSHandler::RAMSIZE), 0);
	for(uint32_t i = 0; i < CGSHandler::REGISTER_COUNT; i++)
	{
		EXPECT_EQ(target.Register(i), source.Register(i)) << "register " << i;
	}
	EXPECT_EQ(memcmp(&target.Transfer(), &source.Transfer(), sizeof(CGSHandler::TransferContext)), 0);
	EXPECT_EQ(target.PrivRegs().pmode, 1u);
	EXPECT_EQ(target.PrivRegs().dispfb1, 0x500000000u);
	EXPECT_EQ(target.PrivRegs().csr, 0x600000000u);
	EXPECT_EQ(target.CrtMode(), 3u);
	// Loading changes the display registers, so it has to bring the viewport up to date as well,
	// once.
	EXPECT_EQ(target.viewportCount, 1);

	// The loaded transfer goes on where it stopped: 256 - 100 bytes.
	target.Image(Pattern(156, 101));
	source.Image(Pattern(156, 101));
	target.Sync();
	EXPECT_EQ(memcmp(target.Ram(), source.Ram(), CGSHandler::RAMSIZE), 0);
	EXPECT_EQ(target.Transfer().size, 0u);
}

TEST(GSHandlerTest, BadStateMembersFailTheLoad)
{
	// Builds an archive from any list of names and contents, so that members can be missing, cut
	// short or malformed. Contents are passed with their length and may contain zero bytes.
	auto archiveWith = [](const std::vector<std::pair<const char*, std::string>>& members)
	{
		Framework::CZipArchiveWriter writer;
		for(const auto& member : members)
		{
			writer.AddFile(new CMemoryStateFile(member.first, member.second.data(), member.second.size()));
		}
		Framework::CMemStream stream;
		writer.Write(stream);
		return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
	};
	std::string privRegs = "<RegisterFile>" + RegisterLine("PMODE", "0000000000000001") + "</RegisterFile>";

	CGSHandlerStub gs;
	// A member missing.
	EXPECT_THROW(LoadArchive(gs, archiveWith({{"gs/ram", "x"}, {"gs/regs", "y"}, {"gs/trxcontext", "z"}})),
	             std::exception);
	// Garbage in the register file.
	EXPECT_EQ(TestSupport::RuntimeErrorOf(
	              [&]()
	              {
		              // The other three members are present, so the error comes from the register
		              // file and not from a missing member.
		              LoadArchive(gs, archiveWith({{"gs/ram", "x"},
		                                           {"gs/regs", "y"},
		                                           {"gs/trxcontext", "z"},
		                                           {"gs/privregs.xml", "<RegisterFile><<"}}));
	              }),
	          "Invalid register file.");
	// Short members leave the rest as it was.
	CGSHandlerStub shortState;
	shortState.Apply(Transfer(0, 1, CGsPixelFormats::PSMCT32, 0, 0, 2, 1));
	shortState.Image({0, 0, 0, 0, 9, 9, 9, 9});
	// The context member has 12 of its 20 bytes: 16 bytes still to come, column 0xFFFFFFF0 and
	// 0x7FFFFFFF in the third word. The memory member replaces just the first two bytes, so the
	// second pixel keeps its 0x09090909.
	LoadArchive(shortState,
	            archiveWith({{"gs/ram", "\x01\x02"},
	                         {"gs/regs", ""},
	                         {"gs/trxcontext", std::string("\x10\0\0\0\xF0\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 12)},
	                         {"gs/privregs.xml", privRegs}}));
	EXPECT_EQ(shortState.Ram()[0], 1);
	EXPECT_EQ(shortState.Ram()[1], 2);
	EXPECT_EQ(Word(shortState.Ram(), CGsPixelFormats::GetAddressPSMCT32(0, 1, 1, 0)), 0x09090909u);
	EXPECT_EQ(shortState.PrivRegs().pmode, 1u);
	// A transfer resumed from garbage counters stays inside local memory.
	shortState.Image(Pattern(16));
	// The 16 bytes sent match the count that was loaded, so the transfer ends normally in spite of
	// its odd position.
	EXPECT_EQ(shortState.Transfer().size, 0u);
}

TEST(GSHandlerTest, DestroyingWithPostedWorkIsClean)
{
	// Keeps what reached the GS thread once the thread is gone.
	class CStoppedStub : public CGSHandlerStub
	{
	public:
		explicit CStoppedStub(std::vector<EVENT>& handled)
		    : m_handled(handled)
		{
		}
		// The thread is stopped here, before the events are read, because it may still be adding
		// to them. It can't wait for the base destructor, since the events are gone after that.
		~CStoppedStub() override
		{
			StopThread();
			m_handled = events;
		}

	private:
		// Refers to a vector outside the handler, since the checks run once the handler has been
		// destroyed.
		std::vector<EVENT>& m_handled;
	};

	std::vector<CGSHandlerStub::EVENT> handled;
	auto gs = std::make_unique<CStoppedStub>(handled);
	for(int i = 0; i < 100; i++)
	{
		// The array is not freed here: WriteRegisters takes it over, also when its call is dropped
		// later.
		auto writes = new RegisterWrite[2]{{0x20, 1}, {0x21, 2}};
		gs->WriteRegisters(writes, 2);
		gs->SendImageData("0123456789ABCDEF", 16);
	}
	// Destroyed without a Sync, so that calls can still be queued at that moment. How many of them
	// ran differs from run to run.
	gs.reset();
	// The calls that ran before the stop ran whole and in order; the others
	// were dropped (with what they held: the leak check sees to that).
	ASSERT_LE(handled.size(), 200U);
	const std::vector<RegisterWrite> writes = {{0x20, 1}, {0x21, 2}};
	const std::vector<uint8_t> image(reinterpret_cast<const uint8_t*>("0123456789ABCDEF"),
	                                 reinterpret_cast<const uint8_t*>("0123456789ABCDEF") + 16);
	// Writes and images were posted in turn, so even places must hold writes and odd ones images.
	// A call lost in the middle would shift the ones after it and fail here, while missing calls
	// at the end are accepted.
	for(size_t i = 0; i < handled.size(); i++)
	{
		if(i % 2 == 0)
		{
			EXPECT_EQ(CGSHandlerStub::EVENT::WRITES, handled[i].kind) << i;
			EXPECT_EQ(writes, handled[i].writes) << i;
		}
		else
		{
			EXPECT_EQ(CGSHandlerStub::EVENT::IMAGE, handled[i].kind) << i;
			EXPECT_EQ(image, handled[i].image) << i;
		}
	}
}
