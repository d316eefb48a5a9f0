#pragma once

#include <windows.h>
#include <commctrl.h>
#include <functional>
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
