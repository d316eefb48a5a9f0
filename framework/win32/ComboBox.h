#pragma once

#include "framework/win32/Window.h"

namespace Framework
{
	namespace Win32
	{
		// A drop-down list.
		class CComboBox : public CWindow
		{
		public:
			CComboBox(const RECT& rect, HWND parent);

			// The first item carrying the value as its item data, or -1.
			int FindItemData(LRESULT value) const;
		};
	}
}
