#pragma once

#include "framework/win32/Window.h"

namespace Framework
{
	namespace Win32
	{
		// A sorted list of lines.
		class CListBox : public CWindow
		{
		public:
			CListBox(const RECT& rect, HWND parent);
		};
	}
}
