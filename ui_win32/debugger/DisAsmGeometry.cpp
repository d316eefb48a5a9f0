/*
 * Converts between line numbers, pixels and guest addresses for one font height and client height,
 * keeping no other state. Painting, hit testing and the visibility test share its pitch.
 */
#include "ui_win32/debugger/DisAsmGeometry.h"

CDisAsmGeometry::CDisAsmGeometry(int fontHeight, int clientHeight)
    : m_fontHeight(fontHeight)
    , m_clientHeight(clientHeight)
{
}

int CDisAsmGeometry::GetFontHeight() const
{
	return m_fontHeight;
}

int CDisAsmGeometry::GetClientHeight() const
{
	return m_clientHeight;
}

int CDisAsmGeometry::GetPitch() const
{
	return m_fontHeight + 3;
}

unsigned int CDisAsmGeometry::GetVisibleSpan() const
{
	// A client smaller than the top and bottom margins shows one line, the
	// first.
	const int span = (m_clientHeight - 2) / GetPitch();
	// With a height of 300 and a pitch of 17, 298 / 17 gives a span of 17, so 18 lines are drawn.
	return (span > 0) ? static_cast<unsigned int>(span) : 0;
}

unsigned int CDisAsmGeometry::GetLineCount() const
{
	return GetVisibleSpan() + 1;
}

int CDisAsmGeometry::GetLineTop(unsigned int line) const
{
	return 1 + static_cast<int>(line) * GetPitch();
}

uint32_t CDisAsmGeometry::GetLineAddress(uint32_t viewAddress, unsigned int line)
{
	return viewAddress + 4 * line;
}

bool CDisAsmGeometry::IsAddressVisible(uint32_t viewAddress, uint32_t address) const
{
	const uint32_t last = viewAddress + 4 * GetVisibleSpan();
	return (viewAddress <= address) && (address <= last);
}

uint32_t CDisAsmGeometry::GetAddressAt(uint32_t viewAddress, int y) const
{
	// Division truncates towards zero. At a pitch of 17, a drag to y = -20 gives line -1, whose
	// unsigned product wraps to the view address - 4.
	const int line = y / GetPitch();
	return viewAddress + 4 * static_cast<uint32_t>(line);
}
