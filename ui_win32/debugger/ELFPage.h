#pragma once

#include <windows.h>
#include "framework/LayoutObject.h"
#include "framework/win32/Window.h"

// What the ELF viewer's four pages share: each is a child of the page area,
// created disabled and hidden (the viewer shows the selected one), and on
// every size change it fills its parent's client area with its content
// placed 10 pixels in.
namespace ELFPage
{
	enum
	{
		MARGIN = 10,
	};

	// Registers the class on first use and creates the page window over the
	// parent's client area.
	void Create(Framework::Win32::CWindow& page, const wchar_t* className, HWND parent);

	// Moves the page to (0, 0) at its parent's client size and gives back its
	// client area.
	RECT FitToParent(Framework::Win32::CWindow& page);
}
