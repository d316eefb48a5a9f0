/*
 * Creates a native list box with a sunken edge and the shared default font.
 */
#include "framework/win32/ListBox.h"
#include "framework/win32/DefaultFont.h"

using namespace Framework::Win32;

CListBox::CListBox(const RECT& rect, HWND parent)
{
	// LBS_SORT places added strings in order, so indices needn't follow insertion.
	m_hWnd = CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", L"", WS_VSCROLL | LBS_SORT | WS_CHILD | WS_VISIBLE,
	                         rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
	                         GetModuleHandleW(nullptr), nullptr);
	SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(GetDefaultFont()), TRUE);
}
