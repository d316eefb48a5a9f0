/*
 * Creates the page windows and keeps them at the size of their parent. Create runs once for a
 * page, in its constructor; FitToParent runs on each layout pass and returns the area in which the
 * page places its content.
 */
#include "ui_win32/debugger/ELFPage.h"

using namespace Framework::Win32;

void ELFPage::Create(CWindow& page, const wchar_t* className, HWND parent)
{
	if(!CWindow::DoesWindowClassExist(className))
	{
		WNDCLASSEXW windowClass;
		CWindow::FillWindowClass(windowClass, className);
		RegisterClassExW(&windowClass);
	}
	RECT area = {};
	::GetClientRect(parent, &area);
	page.Create(0, className, L"", WS_CHILD | WS_DISABLED | WS_CLIPCHILDREN, area, parent);
}

RECT ELFPage::FitToParent(CWindow& page)
{
	RECT area = {};
	::GetClientRect(::GetParent(page.m_hWnd), &area);
	RECT own = {};
	::GetWindowRect(page.m_hWnd, &own);
	// GetWindowRect gives screen coordinates, so the rectangle's two corners are converted to the
	// parent's before they are compared with its client area.
	MapWindowPoints(HWND_DESKTOP, ::GetParent(page.m_hWnd), reinterpret_cast<POINT*>(&own), 2);
	// Only when needed: a move here sends another size message.
	if(own.left != 0 || own.top != 0 || own.right != area.right || own.bottom != area.bottom)
	{
		SetWindowPos(page.m_hWnd, nullptr, 0, 0, area.right, area.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
	}
	RECT client = {};
	::GetClientRect(page.m_hWnd, &client);
	return client;
}
