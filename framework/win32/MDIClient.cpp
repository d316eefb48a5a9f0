/*
 * Creates the MDI client area inside a frame and shows it.
 */
#include "framework/win32/MDIClient.h"

using namespace Framework::Win32;

CMDIClient::CMDIClient(HWND frame)
{
	CLIENTCREATESTRUCT clientCreate = {};
	clientCreate.hWindowMenu = nullptr;
	clientCreate.idFirstChild = 0;
	// For a child window the menu parameter carries its id. The size is a starting value.
	m_hWnd = CreateWindowExW(0, L"MDICLIENT", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL, 0, 0, 600,
	                         600, frame, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(CONTROL_ID)),
	                         GetModuleHandleW(nullptr), &clientCreate);
	Show(SW_SHOW);
}
