#pragma once

#include "framework/win32/DeviceContext.h"

namespace Framework
{
	namespace Win32
	{
		// The client-area device context of a window, released on destruction.
		class CClientDeviceContext : public CDeviceContext
		{
		public:
			explicit CClientDeviceContext(HWND window);
			~CClientDeviceContext() override;

		private:
			HWND m_window = nullptr;
		};
	}
}
