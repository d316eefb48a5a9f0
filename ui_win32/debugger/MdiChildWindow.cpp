/*
 * Registers the window class if it is not there yet, creates the MDI child with its place and size
 * left to the client, and links the object to the new handle last.
 */
#include "ui_win32/debugger/MdiChildWindow.h"

using namespace Framework::Win32;

void MdiChildWindow::Create(CWindow& window, const wchar_t* className, const wchar_t* title, DWORD style, HWND client)
{
	if(!CWindow::DoesWindowClassExist(className))
	{
		WNDCLASSEXW windowClass;
		CWindow::FillWindowClass(windowClass, className);
		RegisterClassExW(&windowClass);
	}
	window.m_hWnd = CreateWindowExW(WS_EX_MDICHILD, className, title, style, CW_USEDEFAULT, CW_USEDEFAULT,
	                                CW_USEDEFAULT, CW_USEDEFAULT, client, nullptr, GetModuleHandleW(nullptr), nullptr);
	window.SetClassPtr();
}
