#pragma once

#include "framework/win32/Window.h"

namespace Framework
{
	namespace Win32
	{
		class CStatusBar : public CWindow
		{
		public:
			explicit CStatusBar(HWND parent);

			// Two parts, 70 and 30 per cent of the width. Call after creation
			// and whenever the parent is resized.
			void UpdateParts();
			unsigned int GetHeight() const;
		};
	}
}
