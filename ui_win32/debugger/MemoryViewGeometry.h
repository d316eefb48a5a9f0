#pragma once

#include <cstdint>
#include <optional>

// Where a hex view puts things, from the size of a character ("0" in its
// font) and of its client area: the address column, as many byte columns as
// fit, the character column. Worked out in signed arithmetic, so a client
// narrower than the columns gives 0 bytes per line rather than a huge count.
class CMemoryViewGeometry
{
public:
	struct POSITION
	{
		int x;
		int y;
	};

	CMemoryViewGeometry(int charWidth, int charHeight, int clientWidth, int clientHeight);

	int GetCharacterWidth() const;
	int GetCharacterHeight() const;

	// 0 when no byte fits (also when exactly one would).
	int GetBytesPerLine() const;
	// Whole lines that fit: what a scroll position moves over.
	int GetScrollLines() const;
	// One more: the last line may show in part.
	int GetPaintLines() const;

	int GetAddressX() const;
	int GetByteX(int column) const;
	int GetCharColumnX() const;
	int GetLineY(int line) const;

	uint32_t GetFirstAddress(uint32_t scrollPosition) const;
	// The highest scroll position for an address space of size bytes.
	uint32_t GetScrollMaximum(uint32_t size) const;
	// The position that shows the address's line first; none when no byte
	// fits or the address lies beyond the space.
	std::optional<uint32_t> GetScrollPositionFor(uint32_t address, uint32_t size) const;
	// Where the caret for the selection goes, or (-20, -20) when the
	// selection is off the page.
	POSITION GetCaretPosition(uint32_t firstAddress, uint32_t selection) const;
	// The byte a click at (x, y) lands on, if any: only the hex columns
	// select.
	std::optional<uint32_t> HitTest(int x, int y, uint32_t firstAddress, uint32_t size) const;

private:
	int m_charWidth;
	int m_charHeight;
	int m_bytesPerLine;
	int m_scrollLines;
};
