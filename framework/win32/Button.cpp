/*
 * Creates a native button as a child window and gives it the shared default font.
 */
#include "framework/win32/Button.h"
#include "framework/win32/DefaultFont.h"

using namespace Framework::Win32;

CButton::CButton(const RECT& rect, const wchar_t* text, HWND parent, DWORD style)
{
	// The rectangle holds edges, so {10, 10, 85, 33} makes 75 by 23.
	m_hWnd =
	    CreateWindowExW(0, L"BUTTON", text, style | WS_CHILD | WS_VISIBLE, rect.left, rect.top, rect.right - rect.left,
	                    rect.bottom - rect.top, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
	SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(GetDefaultFont()), TRUE);
}
