/*
 * A native edit control; border and scrolling come from the styles.
 */
#pragma once

#include "framework/win32/Window.h"

namespace Framework
{
	namespace Win32
	{
		class CEdit : public CWindow
		{
		public:
			CEdit(const RECT& rect, HWND parent, const wchar_t* text, DWORD style = 0, DWORD exStyle = 0);
		};
	}
}
