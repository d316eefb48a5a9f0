/*
 * Creates a status bar and divides it in proportion to its current width, which is why the parts
 * must be set again after a resize.
 */
#include "framework/win32/StatusBar.h"
#include <commctrl.h>

using namespace Framework::Win32;

CStatusBar::CStatusBar(HWND parent)
{
	InitCommonControls();
	m_hWnd = CreateStatusWindowW(WS_CHILD | WS_VISIBLE, L"", parent, 0);
}

void CStatusBar::UpdateParts()
{
	RECT client = {};
	::GetClientRect(m_hWnd, &client);
	const double width = client.right - client.left;
	const int first = static_cast<int>(width * 0.7);
	// The message wants right edges, not widths, hence the sum: a width of 1000 gives 700 and
	// 1000.
	int edges[2] = {first, first + static_cast<int>(width * 0.3)};
	SendMessageW(m_hWnd, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(edges));
}

unsigned int CStatusBar::GetHeight() const
{
	RECT rect = {};
	::GetWindowRect(m_hWnd, &rect);
	// The rectangle is passed as two points. Moving both to the parent's coordinates leaves the
	// height the same.
	MapWindowPoints(HWND_DESKTOP, ::GetParent(m_hWnd), reinterpret_cast<POINT*>(&rect), 2);
	return rect.bottom - rect.top;
}
