/*
 * Declares a tree view window whose virtual base lets a class combining several such windows share
 * one CWindow.
 */
#pragma once

#include "framework/win32/Window.h"

namespace Framework
{
	namespace Win32
	{
		class CTreeView : public virtual CWindow
		{
		public:
			CTreeView(const RECT& rect, HWND parent);
		};
	}
}
