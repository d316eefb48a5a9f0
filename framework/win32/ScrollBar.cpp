/*
 * Reads where the user is dragging a window's own scroll bar, in full 32 bits; scroll messages
 * carry only 16.
 */
#include "framework/win32/ScrollBar.h"

using namespace Framework::Win32;

CScrollBar::CScrollBar(HWND window)
    : m_window(window)
{
}

int CScrollBar::GetThumbPosition() const
{
	SCROLLINFO info = {};
	// GetScrollInfo needs the size set beforehand; the zeroed structure makes a failed call return
	// 0.
	info.cbSize = sizeof(info);
	info.fMask = SIF_TRACKPOS;
	GetScrollInfo(m_window, m_type, &info);
	return info.nTrackPos;
}
