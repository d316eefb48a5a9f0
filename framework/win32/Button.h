/*
 * A native button control; the style defaults to a push button.
 */
#pragma once

#include "framework/win32/Window.h"

namespace Framework
{
	namespace Win32
	{
		class CButton : public CWindow
		{
		public:
			CButton(const RECT& rect, const wchar_t* text, HWND parent, DWORD style = BS_PUSHBUTTON);
		};
	}
}
