/*
 * Stores a device context handle and lends it to GDI calls.
 */
#include "framework/win32/DeviceContext.h"

using namespace Framework::Win32;

CDeviceContext::CDeviceContext(HDC deviceContext)
    : m_deviceContext(deviceContext)
{
}

CDeviceContext::operator HDC() const
{
	return m_deviceContext;
}
