/*
 * Sends default processing to DefMDIChildProcW, which MDI activation and maximising need.
 */
#include "framework/win32/MDIChild.h"

using namespace Framework::Win32;

LRESULT CMDIChild::OnDefaultMessage(UINT message, WPARAM wparam, LPARAM lparam)
{
	return DefMDIChildProcW(m_hWnd, message, wparam, lparam);
}
