#include <gtest/gtest.h>
#include "ui_win32/debugger/MemoryViewGeometry.h"

namespace
{
	// A 7 x 13 font: bytes sit 2 x 7 + 3 = 17 pixels apart from x = 8 x 7 +
	// 15 = 71; a line of b bytes needs 5 x 7 + 27 = 62 pixels plus 24 per
	// byte, one column more than it shows.
	const int CW = 7;
	const int CH = 13;
	const uint32_t SPACE = 0x2004000;
}

TEST(MemoryViewGeometryTest, BytesPerLineInSignedArithmetic)
{
	struct
	{
		int width;
		int bytesPerLine;
	} cases[] = {
	    {62 + 24 * 17, 16},
	    {62 + 24 * 18 - 1, 16},
	    {62 + 24 * 18, 17},
	    {62 + 24 * 2, 1},
	    // Room for exactly one column shows none.
	    {62 + 24, 0},
	    {62 + 24 * 2 - 1, 0},
	    {62, 0},
	    // Narrower than the address column: 0, not a huge unsigned count.
	    {61, 0},
	    {10, 0},
	    {0, 0},
	    {-5, 0},
	};
	for(const auto& c : cases)
	{
		CMemoryViewGeometry geometry(CW, CH, c.width, 300);
		EXPECT_EQ(c.bytesPerLine, geometry.GetBytesPerLine()) << c.width;
	}
}

TEST(MemoryViewGeometryTest, LinesAndColumns)
{
	CMemoryViewGeometry geometry(CW, CH, 62 + 24 * 17, 10 + 13 * 20 + 12);
	EXPECT_EQ(20, geometry.GetScrollLines());
	EXPECT_EQ(21, geometry.GetPaintLines());
	EXPECT_EQ(5, geometry.GetAddressX());
	EXPECT_EQ(71, geometry.GetByteX(0));
	EXPECT_EQ(71 + 15 * 17, geometry.GetByteX(15));
	EXPECT_EQ(71 + 16 * 17 + 10, geometry.GetCharColumnX());
	EXPECT_EQ(5, geometry.GetLineY(0));
	EXPECT_EQ(5 + 3 * 13, geometry.GetLineY(3));
	EXPECT_EQ(0x100010U, geometry.GetFirstAddress(0x10001));

	CMemoryViewGeometry flat(CW, CH, 200, 9);
	EXPECT_EQ(0, flat.GetScrollLines());
	EXPECT_EQ(1, flat.GetPaintLines());
}

TEST(MemoryViewGeometryTest, ScrollRangeAndGoto)
{
	CMemoryViewGeometry geometry(CW, CH, 62 + 24 * 17, 10 + 13 * 20);
	// 0x2004000 / 16 = 0x200400 lines, 20 of them on the page.
	EXPECT_EQ(0x200400U - 20, geometry.GetScrollMaximum(SPACE));
	// 20 lines fit 320 bytes; 321 need a 21st.
	EXPECT_EQ(0U, geometry.GetScrollMaximum(320));
	EXPECT_EQ(1U, geometry.GetScrollMaximum(321));
	EXPECT_EQ(0U, geometry.GetScrollMaximum(0));

	EXPECT_EQ(0x10001U, geometry.GetScrollPositionFor(0x00100010, SPACE).value());
	EXPECT_EQ(0x10001U, geometry.GetScrollPositionFor(0x0010001F, SPACE).value());
	EXPECT_EQ(0x2003FFU, geometry.GetScrollPositionFor(0x2003FFF, SPACE).value());
	EXPECT_FALSE(geometry.GetScrollPositionFor(0x2004000, SPACE));
	EXPECT_FALSE(geometry.GetScrollPositionFor(0xFFFFFFFF, SPACE));

	CMemoryViewGeometry narrow(CW, CH, 62 + 24, 300);
	EXPECT_EQ(0U, narrow.GetScrollMaximum(SPACE));
	EXPECT_FALSE(narrow.GetScrollPositionFor(0x00100010, SPACE));
}

TEST(MemoryViewGeometryTest, CaretFollowsTheSelectionOnThePage)
{
	CMemoryViewGeometry geometry(CW, CH, 62 + 24 * 17, 10 + 13 * 20);
	const uint32_t first = 0x100010;
	struct
	{
		uint32_t selection;
		int x;
		int y;
	} cases[] = {
	    {first, 71, 5},
	    {first + 1, 88, 5},
	    {first + 17, 88, 18},
	    // Up to the first byte past the part-shown 21st line.
	    {first + 16 * 21, 71, 5 + 21 * 13},
	    {first + 16 * 21 + 1, -20, -20},
	    {first - 1, -20, -20},
	    {0, -20, -20},
	};
	for(const auto& c : cases)
	{
		auto position = geometry.GetCaretPosition(first, c.selection);
		EXPECT_EQ(c.x, position.x) << std::hex << c.selection;
		EXPECT_EQ(c.y, position.y) << std::hex << c.selection;
	}
	CMemoryViewGeometry narrow(CW, CH, 62 + 24, 300);
	EXPECT_EQ(-20, narrow.GetCaretPosition(0, 0).x);
}

TEST(MemoryViewGeometryTest, ClicksSelectOnlyHexColumns)
{
	CMemoryViewGeometry geometry(CW, CH, 62 + 24 * 17, 10 + 13 * 20);
	const uint32_t first = 0x100010;
	struct
	{
		int x;
		int y;
		bool hits;
		uint32_t address;
	} cases[] = {
	    {71, 5, true, first},
	    {71 + 16, 5 + 12, true, first},
	    {71 + 17, 5, true, first + 1},
	    {71 + 2 * 17 + 3, 5 + 13, true, first + 18},
	    {71 + 15 * 17, 5, true, first + 15},
	    {70, 5, false, 0},
	    {71, 4, false, 0},
	    {5, 20, false, 0},
	    // The character column.
	    {71 + 16 * 17, 5, false, 0},
	    {71 + 16 * 17 + 20, 5, false, 0},
	};
	for(const auto& c : cases)
	{
		auto address = geometry.HitTest(c.x, c.y, first, SPACE);
		EXPECT_EQ(c.hits, address.has_value()) << c.x << "," << c.y;
		if(c.hits && address)
		{
			EXPECT_EQ(c.address, *address);
		}
	}
	// Bytes past the end of the space select nothing.
	EXPECT_EQ(SPACE - 1, geometry.HitTest(71 + 15 * 17, 5, SPACE - 16, SPACE).value());
	EXPECT_FALSE(geometry.HitTest(71, 5 + 13, SPACE - 16, SPACE));
	CMemoryViewGeometry narrow(CW, CH, 62 + 24, 300);
	EXPECT_FALSE(narrow.HitTest(71, 5, 0, SPACE));
}
