#include <gtest/gtest.h>
#include <vector>
#include "gs/GsPixelFormats.h"

namespace
{
	struct ADDRESSCASE
	{
		uint32_t psm;
		uint32_t base;
		uint32_t bufferWidth;
		uint32_t x;
		uint32_t y;
		// Bytes; nibbles for PSMT4.
		uint32_t expected;
	};

	uint32_t AddressOf(const ADDRESSCASE& c)
	{
		switch(c.psm)
		{
		case CGsPixelFormats::PSMCT32:
			return CGsPixelFormats::GetAddressPSMCT32(c.base, c.bufferWidth, c.x, c.y);
		case CGsPixelFormats::PSMCT16:
			return CGsPixelFormats::GetAddressPSMCT16(c.base, c.bufferWidth, c.x, c.y);
		case CGsPixelFormats::PSMCT16S:
			return CGsPixelFormats::GetAddressPSMCT16S(c.base, c.bufferWidth, c.x, c.y);
		case CGsPixelFormats::PSMT8:
			return CGsPixelFormats::GetAddressPSMT8(c.base, c.bufferWidth, c.x, c.y);
		default:
			return CGsPixelFormats::GetNibbleAddressPSMT4(c.base, c.bufferWidth, c.x, c.y);
		}
	}

	// Worked out from the page, block, column and element rules.
	const ADDRESSCASE g_addressCases[] = {
	    // PSMCT32: 64 x 32 pages, 8 x 8 blocks, 8 x 2 columns.
	    {CGsPixelFormats::PSMCT32, 0, 1, 0, 0, 0},
	    {CGsPixelFormats::PSMCT32, 0, 1, 1, 0, 4},      // ColumnCT32[0][1] = 1
	    {CGsPixelFormats::PSMCT32, 0, 1, 2, 0, 16},     // word 4
	    {CGsPixelFormats::PSMCT32, 0, 1, 0, 1, 8},      // ColumnCT32[1][0] = 2
	    {CGsPixelFormats::PSMCT32, 0, 1, 0, 2, 64},     // column 1
	    {CGsPixelFormats::PSMCT32, 0, 1, 8, 0, 256},    // BlockCT32[0][1] = 1
	    {CGsPixelFormats::PSMCT32, 0, 1, 0, 8, 512},    // BlockCT32[1][0] = 2
	    {CGsPixelFormats::PSMCT32, 0, 1, 7, 7, 252},    // column 3, word 15
	    {CGsPixelFormats::PSMCT32, 0, 1, 63, 31, 8188}, // block 31, column 3, word 15
	    {CGsPixelFormats::PSMCT32, 0, 1, 64, 0, 8192},  // next page to the right
	    {CGsPixelFormats::PSMCT32, 0, 2, 0, 32, 16384}, // second page row of a 2-page buffer
	    {CGsPixelFormats::PSMCT32, 0x2000, 1, 1, 0, 0x2004},
	    {CGsPixelFormats::PSMCT32, 0x3FFF00, 1, 8, 0, 0}, // past 4 MiB: back to 0
	    {CGsPixelFormats::PSMCT32, 0, 1, 2048 + 1, 0, 4}, // x wraps at 2048
	    {CGsPixelFormats::PSMCT32, 0, 1, 0, 2048 + 1, 8}, // y too
	    // PSMCT16: 64 x 64 pages, 16 x 8 blocks, 16 x 2 columns.
	    {CGsPixelFormats::PSMCT16, 0, 1, 1, 0, 4},      // ColumnCT16[0][1] = 2
	    {CGsPixelFormats::PSMCT16, 0, 1, 8, 0, 2},      // ColumnCT16[0][8] = 1
	    {CGsPixelFormats::PSMCT16, 0, 1, 0, 1, 8},      // ColumnCT16[1][0] = 4
	    {CGsPixelFormats::PSMCT16, 0, 1, 15, 1, 62},    // ColumnCT16[1][15] = 31
	    {CGsPixelFormats::PSMCT16, 0, 1, 0, 2, 64},     // column 1
	    {CGsPixelFormats::PSMCT16, 0, 1, 16, 0, 512},   // BlockCT16[0][1] = 2
	    {CGsPixelFormats::PSMCT16, 0, 1, 32, 0, 2048},  // BlockCT16[0][2] = 8
	    {CGsPixelFormats::PSMCT16, 0, 1, 0, 8, 256},    // BlockCT16[1][0] = 1
	    {CGsPixelFormats::PSMCT16, 0, 1, 0, 16, 1024},  // BlockCT16[2][0] = 4
	    {CGsPixelFormats::PSMCT16, 0, 1, 0, 32, 4096},  // BlockCT16[4][0] = 16
	    {CGsPixelFormats::PSMCT16, 0, 1, 63, 63, 8190}, // block 31, column 3, halfword 31
	    {CGsPixelFormats::PSMCT16, 0, 1, 0, 64, 8192},
	    // PSMCT16S: the same columns, its own blocks.
	    {CGsPixelFormats::PSMCT16S, 0, 1, 1, 0, 4},
	    {CGsPixelFormats::PSMCT16S, 0, 1, 16, 0, 512},  // BlockCT16S[0][1] = 2
	    {CGsPixelFormats::PSMCT16S, 0, 1, 32, 0, 4096}, // BlockCT16S[0][2] = 16
	    {CGsPixelFormats::PSMCT16S, 0, 1, 0, 16, 2048}, // BlockCT16S[2][0] = 8
	    {CGsPixelFormats::PSMCT16S, 0, 1, 0, 32, 1024}, // BlockCT16S[4][0] = 4
	    // PSMT8: 128 x 64 pages, 16 x 16 blocks, 16 x 4 columns.
	    {CGsPixelFormats::PSMT8, 0, 2, 1, 0, 4},       // ColumnT8[0][0][1] = 1
	    {CGsPixelFormats::PSMT8, 0, 2, 8, 0, 2},       // byte 2 of word 0
	    {CGsPixelFormats::PSMT8, 0, 2, 0, 1, 8},       // ColumnT8[0][1][0] = 2
	    {CGsPixelFormats::PSMT8, 0, 2, 0, 2, 33},      // ColumnT8[1][0][0] = 8, byte 1
	    {CGsPixelFormats::PSMT8, 0, 2, 0, 3, 41},      // ColumnT8[1][1][0] = 10, byte 1
	    {CGsPixelFormats::PSMT8, 0, 2, 0, 4, 96},      // column 1, ColumnT8[1][0][0] = 8, byte 0
	    {CGsPixelFormats::PSMT8, 0, 2, 16, 0, 256},    // BlockCT32[0][1] = 1
	    {CGsPixelFormats::PSMT8, 0, 2, 0, 16, 512},    // BlockCT32[1][0] = 2
	    {CGsPixelFormats::PSMT8, 0, 2, 127, 63, 8191}, // block 31, column 3, word 15, byte 3
	    {CGsPixelFormats::PSMT8, 0, 2, 0, 64, 8192},
	    {CGsPixelFormats::PSMT8, 0, 1, 0, 64, 0},     // floor(1 x 1 / 2) = page 0
	    {CGsPixelFormats::PSMT8, 0, 1, 0, 128, 8192}, // floor(1 x 2 / 2) = page 1
	    {CGsPixelFormats::PSMT8, 0, 3, 0, 64, 8192},  // floor(3 x 1 / 2) = page 1
	    // PSMT4: 128 x 128 pages, 32 x 16 blocks, 32 x 4 columns.
	    {CGsPixelFormats::PSMT4, 0, 2, 1, 0, 8},         // word 1, shift 0
	    {CGsPixelFormats::PSMT4, 0, 2, 8, 0, 2},         // word 0, shift 8
	    {CGsPixelFormats::PSMT4, 0, 2, 24, 0, 6},        // word 0, shift 24
	    {CGsPixelFormats::PSMT4, 0, 2, 0, 2, 65},        // word 8, shift 4
	    {CGsPixelFormats::PSMT4, 0, 2, 8, 2, 67},        // word 8, shift 12
	    {CGsPixelFormats::PSMT4, 0, 2, 0, 4, 192},       // column 1, word 8, shift 0
	    {CGsPixelFormats::PSMT4, 0, 2, 32, 0, 1024},     // BlockCT16[0][1] = 2
	    {CGsPixelFormats::PSMT4, 0, 2, 0, 16, 512},      // BlockCT16[1][0] = 1
	    {CGsPixelFormats::PSMT4, 0, 2, 127, 127, 16383}, // block 31, column 3, word 15, shift 28
	    {CGsPixelFormats::PSMT4, 0, 2, 0, 128, 16384},
	    {CGsPixelFormats::PSMT4, 0, 2, 128, 0, 16384},
	    {CGsPixelFormats::PSMT4, 0x3FFF00, 2, 32, 0, 0x200}, // base 0x3FFF00 + 512 bytes wraps to 0x100
	};
}

class GsPixelFormatsAddressTest : public ::testing::TestWithParam<ADDRESSCASE>
{
};

TEST_P(GsPixelFormatsAddressTest, PixelLandsWhereTheRulesPutIt)
{
	const auto& c = GetParam();
	EXPECT_EQ(AddressOf(c), c.expected) << "psm " << c.psm << " (" << c.x << ", " << c.y << ") width " << c.bufferWidth;
}

INSTANTIATE_TEST_SUITE_P(Formats, GsPixelFormatsAddressTest, ::testing::ValuesIn(g_addressCases));

TEST(GsPixelFormatsTest, Psmt4PixelEightTwoIsNibbleTwelveOfWordEight)
{
	uint32_t nibble = CGsPixelFormats::GetNibbleAddressPSMT4(0, 2, 8, 2);
	uint32_t byte = nibble / 2;
	// Word 8 of column 0 of block 0, bits 12-15.
	EXPECT_EQ(byte / 4, 8u);
	EXPECT_EQ((byte % 4) * 8 + (nibble % 2) * 4, 12u);
}

namespace
{
	struct LAYOUTCASE
	{
		uint32_t psm;
		uint32_t width;
		uint32_t height;
	};
}

class GsPixelFormatsLayoutTest : public ::testing::TestWithParam<LAYOUTCASE>
{
};

// A page holds exactly its own pixels: every element of its 8 KiB once.
TEST_P(GsPixelFormatsLayoutTest, PageLayoutIsOneToOne)
{
	const auto& c = GetParam();
	const auto* layout = CGsPixelFormats::GetLayout(c.psm);
	ASSERT_NE(layout, nullptr);
	EXPECT_EQ(layout->width, c.width);
	EXPECT_EQ(layout->height, c.height);
	uint32_t elements = c.width * c.height;
	// Offsets count bytes, nibbles for PSMT4: one element apart either way
	// once divided by the element's size in those units.
	uint32_t elementSize = (c.psm == CGsPixelFormats::PSMT4) ? 1 : 8192 / elements;
	std::vector<int> hits(elements, 0);
	for(uint32_t i = 0; i < elements; i++)
	{
		uint32_t offset = layout->offsets[i];
		ASSERT_EQ(offset % elementSize, 0u);
		ASSERT_LT(offset / elementSize, elements);
		hits[offset / elementSize]++;
	}
	for(uint32_t i = 0; i < elements; i++)
	{
		ASSERT_EQ(hits[i], 1) << "element " << i;
	}
}

INSTANTIATE_TEST_SUITE_P(Formats, GsPixelFormatsLayoutTest,
                         ::testing::Values(LAYOUTCASE{CGsPixelFormats::PSMCT32, 64, 32},
                                           LAYOUTCASE{CGsPixelFormats::PSMCT16, 64, 64},
                                           LAYOUTCASE{CGsPixelFormats::PSMCT16S, 64, 64},
                                           LAYOUTCASE{CGsPixelFormats::PSMT8, 128, 64},
                                           LAYOUTCASE{CGsPixelFormats::PSMT4, 128, 128}));

TEST(GsPixelFormatsTest, FormatsShareTheirLayouts)
{
	const auto* ct32 = &CGsPixelFormats::GetLayoutPSMCT32();
	EXPECT_EQ(CGsPixelFormats::GetLayout(CGsPixelFormats::PSMCT24), ct32);
	EXPECT_EQ(CGsPixelFormats::GetLayout(CGsPixelFormats::PSMT8H), ct32);
	EXPECT_EQ(CGsPixelFormats::GetLayout(CGsPixelFormats::PSMT4HL), ct32);
	EXPECT_EQ(CGsPixelFormats::GetLayout(CGsPixelFormats::PSMT4HH), ct32);
	EXPECT_EQ(CGsPixelFormats::GetLayout(CGsPixelFormats::PSMZ32), nullptr);
	EXPECT_EQ(CGsPixelFormats::GetLayout(0x3F), nullptr);
}
