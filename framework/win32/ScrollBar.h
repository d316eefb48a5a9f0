#pragma once

#include <windows.h>

namespace Framework
{
	namespace Win32
	{
		// The vertical scroll bar built into a window (not a control of its own).
		class CScrollBar
		{
		public:
			explicit CScrollBar(HWND window);

			int GetThumbPosition() const;

		private:
			HWND m_window = nullptr;
			int m_type = SB_VERT;
		};
	}
}
