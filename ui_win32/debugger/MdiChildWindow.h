#pragma once

#include <windows.h>
#include "framework/win32/Window.h"

// How the debugger's document windows come to be: each is a child of the
// main window's MDI client, placed and sized by the client at first.
namespace MdiChildWindow
{
	// A caption, a system menu, a sizing frame and a maximise box.
	const DWORD STYLE = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_CLIPCHILDREN;

	// Registers the class on first use, creates the window in the client at
	// its default place and size, and links it to its object.
	void Create(Framework::Win32::CWindow& window, const wchar_t* className, const wchar_t* title, DWORD style,
	            HWND client);
}
