#pragma once

#include <cstdint>

// Where the pixels of each storage format live in the GS local memory.
// Memory is made of 8 KiB pages of 32 blocks of 4 columns; a buffer is a
// base address and a width in units of 64 pixels, and a pixel (x, y) of it
// sits in a page, then a block, a column and an element, each chosen by a
// small table. The page-local part is precomputed once per format, so an
// address costs a few shifts and one table read.
class CGsPixelFormats
{
public:
	enum PSM
	{
		PSMCT32 = 0x00,
		PSMCT24 = 0x01,
		PSMCT16 = 0x02,
		PSMCT16S = 0x0A,
		PSMT8 = 0x13,
		PSMT4 = 0x14,
		PSMT8H = 0x1B,
		PSMT4HL = 0x24,
		PSMT4HH = 0x2C,
		PSMZ32 = 0x30,
		PSMZ24 = 0x31,
		PSMZ16 = 0x32,
		PSMZ16S = 0x3A,
	};

	enum
	{
		RAMSIZE = 0x400000,
		RAMMASK = RAMSIZE - 1,
		PAGESIZE = 8192,
		BLOCKSIZE = 256,
		COLUMNSIZE = 64,
		// Coordinates wrap at 2048 in both directions.
		COORDMASK = 2047,
	};

	// The arrangement tables, rows as indexed first.
	static const uint8_t BlockCT32[4][8];
	static const uint8_t ColumnCT32[2][8];
	static const uint8_t BlockCT16[8][4];
	static const uint8_t ColumnCT16[2][16];
	static const uint8_t BlockCT16S[8][4];
	static const uint8_t ColumnT8[2][2][8];

	// One format's page: its size in pixels and, for every pixel of it, the
	// offset from the page start (bytes; nibbles for PSMT4), row by row.
	struct PAGELAYOUT
	{
		uint32_t width;
		uint32_t height;
		const uint16_t* offsets;
	};

	// PSMCT32 and the formats kept in its words (PSMCT24, PSMT8H, PSMT4HL, PSMT4HH).
	static const PAGELAYOUT& GetLayoutPSMCT32();
	static const PAGELAYOUT& GetLayoutPSMCT16();
	static const PAGELAYOUT& GetLayoutPSMCT16S();
	static const PAGELAYOUT& GetLayoutPSMT8();
	static const PAGELAYOUT& GetLayoutPSMT4();
	// The layout a format's pixels are stored with; null for formats without
	// one (the Z formats and unknown numbers).
	static const PAGELAYOUT* GetLayout(uint32_t psm);

	// Index of the page holding (x, y), counted from the buffer's base.
	// bufferWidth is in units of 64 pixels.
	static uint32_t GetPageIndex(uint32_t psm, uint32_t bufferWidth, uint32_t x, uint32_t y);

	// Byte address of the pixel's element, reduced modulo the 4 MiB.
	static uint32_t GetAddressPSMCT32(uint32_t base, uint32_t bufferWidth, uint32_t x, uint32_t y);
	static uint32_t GetAddressPSMCT16(uint32_t base, uint32_t bufferWidth, uint32_t x, uint32_t y);
	static uint32_t GetAddressPSMCT16S(uint32_t base, uint32_t bufferWidth, uint32_t x, uint32_t y);
	static uint32_t GetAddressPSMT8(uint32_t base, uint32_t bufferWidth, uint32_t x, uint32_t y);
	// Nibble address (byte address × 2, plus 1 for the high nibble), reduced
	// modulo the 4 MiB.
	static uint32_t GetNibbleAddressPSMT4(uint32_t base, uint32_t bufferWidth, uint32_t x, uint32_t y);

	// Page geometry of each arrangement, for code that walks many pixels.
	struct STORAGEPSMCT32
	{
		enum
		{
			WIDTHSHIFT = 6,
			HEIGHTSHIFT = 5,
			HALFROWS = 0,
			NIBBLES = 0,
		};
		static const PAGELAYOUT& GetLayout()
		{
			return GetLayoutPSMCT32();
		}
	};
	struct STORAGEPSMCT16
	{
		enum
		{
			WIDTHSHIFT = 6,
			HEIGHTSHIFT = 6,
			HALFROWS = 0,
			NIBBLES = 0,
		};
		static const PAGELAYOUT& GetLayout()
		{
			return GetLayoutPSMCT16();
		}
	};
	struct STORAGEPSMCT16S : STORAGEPSMCT16
	{
		static const PAGELAYOUT& GetLayout()
		{
			return GetLayoutPSMCT16S();
		}
	};
	struct STORAGEPSMT8
	{
		enum
		{
			WIDTHSHIFT = 7,
			HEIGHTSHIFT = 6,
			HALFROWS = 1,
			NIBBLES = 0,
		};
		static const PAGELAYOUT& GetLayout()
		{
			return GetLayoutPSMT8();
		}
	};
	struct STORAGEPSMT4
	{
		enum
		{
			WIDTHSHIFT = 7,
			HEIGHTSHIFT = 7,
			HALFROWS = 1,
			NIBBLES = 1,
		};
		static const PAGELAYOUT& GetLayout()
		{
			return GetLayoutPSMT4();
		}
	};

	// Addresses row by row with the geometry known at compile time: set the
	// row once, then ask for each x in it. Addresses are as above.
	template <typename Storage> class CRowIndexor
	{
	public:
		CRowIndexor(uint32_t base, uint32_t bufferWidth)
		    : m_offsets(Storage::GetLayout().offsets)
		    , m_base(Storage::NIBBLES ? (base & RAMMASK) * 2 : (base & RAMMASK))
		    , m_bufferWidth(bufferWidth)
		{
		}

		void SetRow(uint32_t y)
		{
			y &= COORDMASK;
			uint32_t pageRow = y >> Storage::HEIGHTSHIFT;
			uint32_t rowPage = Storage::HALFROWS ? (m_bufferWidth * pageRow) / 2 : m_bufferWidth * pageRow;
			m_rowBase = m_base + rowPage * PAGEUNITS;
			m_rowOffsets = m_offsets + ((y & ((1 << Storage::HEIGHTSHIFT) - 1)) << Storage::WIDTHSHIFT);
		}

		uint32_t GetAddress(uint32_t x) const
		{
			x &= COORDMASK;
			uint32_t page = x >> Storage::WIDTHSHIFT;
			return (m_rowBase + page * PAGEUNITS + m_rowOffsets[x & ((1 << Storage::WIDTHSHIFT) - 1)]) & ADDRESSMASK;
		}

	private:
		enum : uint32_t
		{
			PAGEUNITS = Storage::NIBBLES ? PAGESIZE * 2 : PAGESIZE,
			ADDRESSMASK = Storage::NIBBLES ? RAMSIZE * 2 - 1 : RAMMASK,
		};

		const uint16_t* m_offsets;
		const uint16_t* m_rowOffsets = nullptr;
		uint32_t m_base;
		uint32_t m_bufferWidth;
		uint32_t m_rowBase = 0;
	};
};
