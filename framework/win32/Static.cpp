/*
 * Creates the system's STATIC control as a visible child, adding those styles to the caller's own.
 */
#include "framework/win32/Static.h"
#include "framework/win32/DefaultFont.h"

using namespace Framework::Win32;

CStatic::CStatic(const RECT& rect, HWND parent, DWORD style)
{
	m_hWnd =
	    CreateWindowExW(0, L"STATIC", L"", style | WS_CHILD | WS_VISIBLE, rect.left, rect.top, rect.right - rect.left,
	                    rect.bottom - rect.top, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
}

CStatic::CStatic(HWND parent, const wchar_t* text, DWORD style)
{
	// Starts with no size, so it cannot be seen until it is placed. The font must be sent because
	// a new control does not take one from its parent.
	m_hWnd = CreateWindowExW(0, L"STATIC", text, style | WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent, nullptr,
	                         GetModuleHandleW(nullptr), nullptr);
	SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(GetDefaultFont()), TRUE);
}
