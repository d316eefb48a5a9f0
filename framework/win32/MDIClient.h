#pragma once

#include "framework/win32/Window.h"

namespace Framework
{
	namespace Win32
	{
		// The "MDICLIENT" area of a frame, where the MDI children live.
		class CMDIClient : public CWindow
		{
		public:
			enum : unsigned int
			{
				CONTROL_ID = 0xCAC,
			};

			explicit CMDIClient(HWND frame);
		};
	}
}
