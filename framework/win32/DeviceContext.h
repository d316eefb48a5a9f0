/*
 * Base of the device context wrappers; releasing the handle is left to derived destructors.
 */
#pragma once

#include <windows.h>

namespace Framework
{
	namespace Win32
	{
		class CDeviceContext
		{
		public:
			explicit CDeviceContext(HDC deviceContext);
			virtual ~CDeviceContext() = default;

			/* Two copies would share one handle. */
			CDeviceContext(const CDeviceContext&) = delete;
			CDeviceContext& operator=(const CDeviceContext&) = delete;

			operator HDC() const;

		protected:
			HDC m_deviceContext = nullptr;
		};
	}
}
