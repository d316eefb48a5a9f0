/*
 * Serves the hex view from a borrowed buffer; SetData sets the size before the scroll range and
 * selection, which depend on it, and reads outside it give 0.
 */
#include "ui_win32/debugger/MemoryViewPtr.h"

CMemoryViewPtr::CMemoryViewPtr(HWND parent, const RECT& rect)
    : CMemoryView(parent, rect)
{
}

CMemoryViewPtr::~CMemoryViewPtr() = default;

void CMemoryViewPtr::SetData(const void* buffer, uint32_t size)
{
	m_buffer = static_cast<const uint8_t*>(buffer);
	SetSize(m_buffer ? size : 0);
	SetScrollPos(m_hWnd, SB_VERT, 0, FALSE);
	UpdateScrollRange();
	SetSelection(0);
	Redraw();
}

uint8_t CMemoryViewPtr::GetByte(uint32_t address)
{
	return (m_buffer && address < GetSize()) ? m_buffer[address] : 0;
}
