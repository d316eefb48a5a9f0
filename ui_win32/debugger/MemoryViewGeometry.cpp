/*
 * Turns character and client sizes into a fixed layout, then converts between scroll positions,
 * addresses and pixels. The constructor settles the bytes per line and the line count, and the
 * other methods derive their answers from those. Drawing, caret and hit test share GetByteX and
 * the top margin of 5, so a change to one must suit the others.
 */
#include "ui_win32/debugger/MemoryViewGeometry.h"
#include <algorithm>

CMemoryViewGeometry::CMemoryViewGeometry(int charWidth, int charHeight, int clientWidth, int clientHeight)
    : m_charWidth(std::max(charWidth, 1))
    , m_charHeight(std::max(charHeight, 1))
{
	// With characters 7 wide and a client of 600, room is 538; at 24 pixels per byte that makes
	// 22, less one below: 21. The character column then starts at 438 and ends at 585.
	const int room = clientWidth - 5 * m_charWidth - 27;
	int count = (room > 0) ? room / (3 * m_charWidth + 3) : 0;
	// One column is kept free of bytes; a single column leaves none.
	if(count != 0)
	{
		count--;
	}
	m_bytesPerLine = count;
	// The 10 pixels are the top margin of 5 and as much at the bottom.
	m_scrollLines = std::max(clientHeight - 10, 0) / m_charHeight;
}

int CMemoryViewGeometry::GetCharacterWidth() const
{
	return m_charWidth;
}

int CMemoryViewGeometry::GetCharacterHeight() const
{
	return m_charHeight;
}

int CMemoryViewGeometry::GetBytesPerLine() const
{
	return m_bytesPerLine;
}

int CMemoryViewGeometry::GetScrollLines() const
{
	return m_scrollLines;
}

int CMemoryViewGeometry::GetPaintLines() const
{
	return m_scrollLines + 1;
}

int CMemoryViewGeometry::GetAddressX() const
{
	return 5;
}

int CMemoryViewGeometry::GetByteX(int column) const
{
	return 8 * m_charWidth + 15 + column * (2 * m_charWidth + 3);
}

int CMemoryViewGeometry::GetCharColumnX() const
{
	return GetByteX(m_bytesPerLine) + 10;
}

int CMemoryViewGeometry::GetLineY(int line) const
{
	return 5 + line * m_charHeight;
}

uint32_t CMemoryViewGeometry::GetFirstAddress(uint32_t scrollPosition) const
{
	return static_cast<uint32_t>(static_cast<uint64_t>(scrollPosition) * m_bytesPerLine);
}

uint32_t CMemoryViewGeometry::GetScrollMaximum(uint32_t size) const
{
	if(m_bytesPerLine == 0)
	{
		return 0;
	}
	const uint64_t bpl = m_bytesPerLine;
	// Rounds up so that a partial line counts: 100 bytes at 16 per line are 7 lines, and with 5
	// shown the maximum is 2.
	const uint64_t totalLines = (static_cast<uint64_t>(size) + bpl - 1) / bpl;
	const uint64_t shown = m_scrollLines;
	return (totalLines > shown) ? static_cast<uint32_t>(totalLines - shown) : 0;
}

std::optional<uint32_t> CMemoryViewGeometry::GetScrollPositionFor(uint32_t address, uint32_t size) const
{
	if(m_bytesPerLine == 0 || address >= size)
	{
		return std::nullopt;
	}
	return address / static_cast<uint32_t>(m_bytesPerLine);
}

CMemoryViewGeometry::POSITION CMemoryViewGeometry::GetCaretPosition(uint32_t firstAddress, uint32_t selection) const
{
	// Both coordinates lie outside the client area, which hides the caret without destroying it.
	const POSITION parked = {-20, -20};
	if(m_bytesPerLine == 0 || selection < firstAddress)
	{
		return parked;
	}
	const uint64_t offset = selection - firstAddress;
	const uint64_t bpl = m_bytesPerLine;
	if(offset > bpl * static_cast<uint64_t>(GetPaintLines()))
	{
		return parked;
	}
	POSITION position;
	position.x = GetByteX(static_cast<int>(offset % bpl));
	position.y = GetLineY(static_cast<int>(offset / bpl));
	return position;
}

std::optional<uint32_t> CMemoryViewGeometry::HitTest(int x, int y, uint32_t firstAddress, uint32_t size) const
{
	const int left = GetByteX(0);
	// Tested before dividing, since a negative difference would round towards 0 and hit the first
	// line or column.
	if(y < 5 || x < left)
	{
		return std::nullopt;
	}
	const int line = (y - 5) / m_charHeight;
	// The 3-pixel gap after a byte belongs to that byte. With 0 bytes per line the next test
	// refuses every column.
	const int column = (x - left) / (2 * m_charWidth + 3);
	if(column >= m_bytesPerLine)
	{
		return std::nullopt;
	}
	const uint64_t address =
	    static_cast<uint64_t>(firstAddress) + static_cast<uint64_t>(line) * m_bytesPerLine + column;
	if(address >= size)
	{
		return std::nullopt;
	}
	return static_cast<uint32_t>(address);
}
