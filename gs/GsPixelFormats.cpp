/*
 * Turns pixel coordinates into places in GS memory. The Offset functions combine the block and
 * column tables into a position within one page, and CLayout runs such a function over a whole
 * page to fill a lookup array. Each GetLayout accessor builds its array on first use and keeps it.
 * The address functions at the end reach those arrays through CRowIndexor, which adds the base and
 * the page, so a table entry must be right for every pixel of the page.
 */
#include "gs/GsPixelFormats.h"
#include <vector>

// clang-format off
const uint8_t CGsPixelFormats::BlockCT32[4][8] =
{
	{ 0,  1,  4,  5, 16, 17, 20, 21},
	{ 2,  3,  6,  7, 18, 19, 22, 23},
	{ 8,  9, 12, 13, 24, 25, 28, 29},
	{10, 11, 14, 15, 26, 27, 30, 31},
};

// Entries are word numbers within a 64-byte column, which holds two rows of eight 32-bit pixels.
const uint8_t CGsPixelFormats::ColumnCT32[2][8] =
{
	{0, 1, 4, 5,  8,  9, 12, 13},
	{2, 3, 6, 7, 10, 11, 14, 15},
};

const uint8_t CGsPixelFormats::BlockCT16[8][4] =
{
	{ 0,  2,  8, 10},
	{ 1,  3,  9, 11},
	{ 4,  6, 12, 14},
	{ 5,  7, 13, 15},
	{16, 18, 24, 26},
	{17, 19, 25, 27},
	{20, 22, 28, 30},
	{21, 23, 29, 31},
};

// Entries are halfword numbers within a column, 0 to 31, for two rows of sixteen pixels.
const uint8_t CGsPixelFormats::ColumnCT16[2][16] =
{
	{0, 2,  8, 10, 16, 18, 24, 26, 1, 3,  9, 11, 17, 19, 25, 27},
	{4, 6, 12, 14, 20, 22, 28, 30, 5, 7, 13, 15, 21, 23, 29, 31},
};

const uint8_t CGsPixelFormats::BlockCT16S[8][4] =
{
	{ 0,  2, 16, 18},
	{ 1,  3, 17, 19},
	{ 8, 10, 24, 26},
	{ 9, 11, 25, 27},
	{ 4,  6, 20, 22},
	{ 5,  7, 21, 23},
	{12, 14, 28, 30},
	{13, 15, 29, 31},
};

// Entries are word numbers. The second group is the first with its left and right four pixels
// swapped; WordT8 picks the group.
const uint8_t CGsPixelFormats::ColumnT8[2][2][8] =
{
	{
		{ 0,  1,  4,  5,  8,  9, 12, 13},
		{ 2,  3,  6,  7, 10, 11, 14, 15},
	},
	{
		{ 8,  9, 12, 13,  0,  1,  4,  5},
		{10, 11, 14, 15,  2,  3,  6,  7},
	},
};
// clang-format on

namespace
{
	// For (9, 3) the block is 1, the column 1 and the word 3, which gives 256 + 64 + 12 = 332.
	uint32_t OffsetCT32(uint32_t x, uint32_t y)
	{
		uint32_t block = CGsPixelFormats::BlockCT32[(y / 8) % 4][(x / 8) % 8];
		uint32_t column = (y / 2) % 4;
		uint32_t word = CGsPixelFormats::ColumnCT32[y % 2][x % 8];
		return block * CGsPixelFormats::BLOCKSIZE + column * CGsPixelFormats::COLUMNSIZE + word * 4;
	}

	// Blocks are 16 by 8 pixels here. The table comes in as a parameter because PSMCT16 and
	// PSMCT16S differ only in block order. With BlockCT16, (17, 9) is block 3, column 0, halfword
	// 6: 768 + 12 = 780.
	uint32_t OffsetCT16(const uint8_t (&blocks)[8][4], uint32_t x, uint32_t y)
	{
		uint32_t block = blocks[(y / 8) % 8][(x / 16) % 4];
		uint32_t column = (y / 2) % 4;
		uint32_t halfword = CGsPixelFormats::ColumnCT16[y % 2][x % 16];
		return block * CGsPixelFormats::BLOCKSIZE + column * CGsPixelFormats::COLUMNSIZE + halfword * 2;
	}

	// The swapped group serves rows 2 and 3 of an even column but rows 0 and 1 of an odd one,
	// hence the exclusive or: y = 2 and y = 4 both pick group 1, y = 6 picks group 0.
	uint32_t WordT8(uint32_t x, uint32_t y)
	{
		return CGsPixelFormats::ColumnT8[((y % 4) / 2) ^ ((y / 4) % 2)][y % 2][x % 8];
	}

	uint32_t OffsetT8(uint32_t x, uint32_t y)
	{
		uint32_t block = CGsPixelFormats::BlockCT32[(y / 16) % 4][(x / 16) % 8];
		uint32_t column = (y / 4) % 4;
		// Four pixels share a word: the row pair gives the low bit of the byte number and the
		// eight-pixel half the high bit. For (9, 2) that is byte 3 of word 9, offset 39.
		uint32_t byte = ((y / 2) % 2) + 2 * ((x / 8) % 2);
		return block * CGsPixelFormats::BLOCKSIZE + column * CGsPixelFormats::COLUMNSIZE + WordT8(x, y) * 4 + byte;
	}

	// In nibbles.
	uint32_t OffsetT4(uint32_t x, uint32_t y)
	{
		// Blocks are 32 by 16 pixels, and the page reuses the block order of PSMCT16.
		uint32_t block = CGsPixelFormats::BlockCT16[(y / 16) % 8][(x / 32) % 4];
		uint32_t column = (y / 4) % 4;
		// Bit position of the nibble in its word. For (9, 2) it is 8 + 4 = 12, so word 9 at byte
		// 36 gives nibble 72 + 3 = 75.
		uint32_t shift = ((x % 32) / 8) * 8 + 4 * ((y / 2) % 2);
		uint32_t wordAddress =
		    block * CGsPixelFormats::BLOCKSIZE + column * CGsPixelFormats::COLUMNSIZE + WordT8(x, y) * 4;
		return wordAddress * 2 + shift / 4;
	}

	class CLayout
	{
	public:
		template <typename OffsetFunction>
		CLayout(uint32_t width, uint32_t height, OffsetFunction offsetOf)
		    : m_offsets(width * height)
		{
			for(uint32_t y = 0; y < height; y++)
			{
				for(uint32_t x = 0; x < width; x++)
				{
					// The cast loses nothing: even a PSMT4 page has 16384 nibbles, so the largest
					// offset is 16383.
					m_offsets[y * width + x] = static_cast<uint16_t>(offsetOf(x, y));
				}
			}
			m_layout.width = width;
			m_layout.height = height;
			// Points into this object's own vector. A copy of the object would still point into
			// the original's, so the original has to outlive any use of the layout.
			m_layout.offsets = m_offsets.data();
		}

		const CGsPixelFormats::PAGELAYOUT& Get() const
		{
			return m_layout;
		}

	private:
		std::vector<uint16_t> m_offsets;
		CGsPixelFormats::PAGELAYOUT m_layout;
	};
}

const CGsPixelFormats::PAGELAYOUT& CGsPixelFormats::GetLayoutPSMCT32()
{
	// A local static is built once, on the first call, even when threads race for it. The returned
	// reference stays valid until the program's static objects are destroyed.
	static const CLayout layout(64, 32, OffsetCT32);
	return layout.Get();
}

const CGsPixelFormats::PAGELAYOUT& CGsPixelFormats::GetLayoutPSMCT16()
{
	static const CLayout layout(64, 64, [](uint32_t x, uint32_t y) { return OffsetCT16(BlockCT16, x, y); });
	return layout.Get();
}

const CGsPixelFormats::PAGELAYOUT& CGsPixelFormats::GetLayoutPSMCT16S()
{
	static const CLayout layout(64, 64, [](uint32_t x, uint32_t y) { return OffsetCT16(BlockCT16S, x, y); });
	return layout.Get();
}

const CGsPixelFormats::PAGELAYOUT& CGsPixelFormats::GetLayoutPSMT8()
{
	static const CLayout layout(128, 64, OffsetT8);
	return layout.Get();
}

const CGsPixelFormats::PAGELAYOUT& CGsPixelFormats::GetLayoutPSMT4()
{
	static const CLayout layout(128, 128, OffsetT4);
	return layout.Get();
}

const CGsPixelFormats::PAGELAYOUT* CGsPixelFormats::GetLayout(uint32_t psm)
{
	switch(psm)
	{
	case PSMCT32:
	case PSMCT24:
	case PSMT8H:
	case PSMT4HL:
	case PSMT4HH:
		return &GetLayoutPSMCT32();
	case PSMCT16:
		return &GetLayoutPSMCT16();
	case PSMCT16S:
		return &GetLayoutPSMCT16S();
	case PSMT8:
		return &GetLayoutPSMT8();
	case PSMT4:
		return &GetLayoutPSMT4();
	default:
		return nullptr;
	}
}

uint32_t CGsPixelFormats::GetPageIndex(uint32_t psm, uint32_t bufferWidth, uint32_t x, uint32_t y)
{
	x &= COORDMASK;
	y &= COORDMASK;
	switch(psm)
	{
	case PSMCT16:
	case PSMCT16S:
		return (y / 64) * bufferWidth + x / 64;
	case PSMT8:
		// Pages are 128 pixels wide, two width units. Multiplying before halving keeps the half
		// page of an odd width: width 5 at y = 128 gives 5 * 2 / 2 = 5, where halving first would
		// give 4.
		return (bufferWidth * (y / 64)) / 2 + x / 128;
	case PSMT4:
		return (bufferWidth * (y / 128)) / 2 + x / 128;
	default:
		return (y / 32) * bufferWidth + x / 64;
	}
}

namespace
{
	template <typename Storage> uint32_t GetAddress(uint32_t base, uint32_t bufferWidth, uint32_t x, uint32_t y)
	{
		CGsPixelFormats::CRowIndexor<Storage> indexor(base, bufferWidth);
		// Must come before GetAddress, since the indexor has no row table until a row is set.
		indexor.SetRow(y);
		return indexor.GetAddress(x);
	}
}

uint32_t CGsPixelFormats::GetAddressPSMCT32(uint32_t base, uint32_t bufferWidth, uint32_t x, uint32_t y)
{
	return GetAddress<STORAGEPSMCT32>(base, bufferWidth, x, y);
}

uint32_t CGsPixelFormats::GetAddressPSMCT16(uint32_t base, uint32_t bufferWidth, uint32_t x, uint32_t y)
{
	return GetAddress<STORAGEPSMCT16>(base, bufferWidth, x, y);
}

uint32_t CGsPixelFormats::GetAddressPSMCT16S(uint32_t base, uint32_t bufferWidth, uint32_t x, uint32_t y)
{
	return GetAddress<STORAGEPSMCT16S>(base, bufferWidth, x, y);
}

uint32_t CGsPixelFormats::GetAddressPSMT8(uint32_t base, uint32_t bufferWidth, uint32_t x, uint32_t y)
{
	return GetAddress<STORAGEPSMT8>(base, bufferWidth, x, y);
}

uint32_t CGsPixelFormats::GetNibbleAddressPSMT4(uint32_t base, uint32_t bufferWidth, uint32_t x, uint32_t y)
{
	// The base is still a byte address; the indexor doubles it into nibbles.
	return GetAddress<STORAGEPSMT4>(base, bufferWidth, x, y);
}
