#pragma once

#include <windows.h>

// The system-command handler every debugger window shares: the close box
// only hides the window (the View commands and the main window's command
// show it again); every other command gets default processing (nonzero).
inline long HideOnClose(HWND window, unsigned int command)
{
	if(command == SC_CLOSE)
	{
		ShowWindow(window, SW_HIDE);
		return 0;
	}
	return 1;
}
