/*
 * Creates a native drop-down list with the shared font and looks items up by their item data.
 */
#include "framework/win32/ComboBox.h"
#include "framework/win32/DefaultFont.h"

using namespace Framework::Win32;

CComboBox::CComboBox(const RECT& rect, HWND parent)
{
	m_hWnd = CreateWindowExW(0, L"ComboBox", L"", WS_VSCROLL | CBS_DROPDOWNLIST | WS_CHILD | WS_VISIBLE, rect.left,
	                         rect.top, rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
	                         GetModuleHandleW(nullptr), nullptr);
	SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(GetDefaultFont()), TRUE);
}

int CComboBox::FindItemData(LRESULT value) const
{
	// An empty list has count 0 and skips the loop; with duplicate values the lowest index wins.
	const int count = static_cast<int>(SendMessageW(m_hWnd, CB_GETCOUNT, 0, 0));
	for(int i = 0; i < count; i++)
	{
		if(SendMessageW(m_hWnd, CB_GETITEMDATA, i, 0) == value)
		{
			return i;
		}
	}
	return -1;
}
