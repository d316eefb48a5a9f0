#pragma once

#include <windows.h>
#include <commctrl.h>
#include <functional>
#include <string>
#include "framework/win32/Window.h"

namespace Framework
{
	namespace Win32
	{
		class CListView : public virtual CWindow
		{
		public:
			typedef std::function<void(LVITEMW&)> GetDispInfoCallback;

			CListView(const RECT& rect, HWND parent, DWORD style);

			// Report-style helpers; indices as the list view gives them.
			int InsertColumn(int index, const wchar_t* text, int width);
			// The item's text and data; returns its index.
			int InsertItem(int index, const std::wstring& text, LPARAM data);
			void SetItemText(int item, int subItem, const std::wstring& text);
			std::wstring GetItemText(int item, int subItem) const;
			int GetItemCount() const;
			// The first selected item, or -1.
			int GetSelection() const;
			void SetSelection(int index);
			void SetExtendedListViewStyle(DWORD style);

			// The index of the first item whose lParam is the value, or -1.
			int FindItemData(LPARAM value) const;
			LPARAM GetItemData(int index) const;
			// Groups need version 6 of the common controls (the manifest).
			int InsertGroup(const wchar_t* header, int groupId);
			// For the owner's OnNotify: lets the callback fill in the text of
			// an item asked for by this list view; other notifications are
			// left alone.
			void ProcessGetDispInfo(NMHDR* header, const GetDispInfoCallback& callback);
		};
	}
}
