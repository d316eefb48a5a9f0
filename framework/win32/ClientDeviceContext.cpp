/*
 * Pairs GetDC with ReleaseDC, which needs the window again, so the handle is kept.
 */
#include "framework/win32/ClientDeviceContext.h"

using namespace Framework::Win32;

CClientDeviceContext::CClientDeviceContext(HWND window)
    : CDeviceContext(GetDC(window))
    , m_window(window)
{
}

CClientDeviceContext::~CClientDeviceContext()
{
	if(m_deviceContext)
	{
		ReleaseDC(m_window, m_deviceContext);
	}
}
