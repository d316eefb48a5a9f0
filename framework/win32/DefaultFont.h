#pragma once

#include <windows.h>

namespace Framework
{
	namespace Win32
	{
		// A new font from the system's message font (the caller owns it).
		HFONT CreateMessageFont();
		// The one font of every text control, made on first use and kept for
		// the whole run.
		HFONT GetDefaultFont();
	}
}
