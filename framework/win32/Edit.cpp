/*
 * Creates a native edit control with its initial text and the shared default font.
 */
#include "framework/win32/Edit.h"
#include "framework/win32/DefaultFont.h"

using namespace Framework::Win32;

CEdit::CEdit(const RECT& rect, HWND parent, const wchar_t* text, DWORD style, DWORD exStyle)
{
	// The caller's styles are added to the child and visible bits.
	m_hWnd = CreateWindowExW(exStyle, L"EDIT", text, style | WS_CHILD | WS_VISIBLE, rect.left, rect.top,
	                         rect.right - rect.left, rect.bottom - rect.top, parent, nullptr, GetModuleHandleW(nullptr),
	                         nullptr);
	SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(GetDefaultFont()), TRUE);
}
