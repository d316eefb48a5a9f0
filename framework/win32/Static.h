#pragma once

#include "framework/win32/Window.h"

namespace Framework
{
	namespace Win32
	{
		class CStatic : public CWindow
		{
		public:
			// An empty frame or picture holder, without a font.
			CStatic(const RECT& rect, HWND parent, DWORD style = 0);
			// A text label in the default font, placed later by a layout.
			CStatic(HWND parent, const wchar_t* text, DWORD style = 0);
		};
	}
}
