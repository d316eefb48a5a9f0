/*
 * Hosts one disassembly view in an MDI child window and forwards size, focus and copy messages to
 * it. The constructor makes the window first and the view last, so the handlers test m_disAsm
 * before using it. The destructor goes the other way: view first, then window. System commands are
 * left to HideOnClose.
 */
#include "ui_win32/debugger/DisAsmWnd.h"
#include "ui_win32/debugger/DisAsm.h"
#include "ui_win32/debugger/HideOnClose.h"

using namespace Framework::Win32;

namespace
{
	const wchar_t* const CLASS_NAME = L"CDisAsmWnd";
}

CDisAsmWnd::CDisAsmWnd(HWND parent, CVirtualMachine& virtualMachine, CMIPSCpu* context)
{
	if(!DoesWindowClassExist(CLASS_NAME))
	{
		WNDCLASSEXW windowClass;
		FillWindowClass(windowClass, CLASS_NAME);
		RegisterClassExW(&windowClass);
	}
	const RECT rect = {CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT};
	m_hWnd = CreateWindowExW(WS_EX_MDICHILD, CLASS_NAME, L"Disassembly",
	                         WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_CLIPCHILDREN,
	                         rect.left, rect.top, rect.right, rect.bottom, parent, nullptr, GetModuleHandleW(nullptr),
	                         nullptr);
	SetClassPtr();
	// A client without MDIS_ALLCHILDSTYLES adds both boxes to its children;
	// this one has no minimise box.
	const LONG style = GetWindowLongW(m_hWnd, GWL_STYLE);
	if(style & WS_MINIMIZEBOX)
	{
		SetWindowLongW(m_hWnd, GWL_STYLE, style & ~WS_MINIMIZEBOX);
		// SWP_FRAMECHANGED makes the window recalculate its frame for the new style; the other
		// flags keep position, size, order and activation as they are.
		SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
		             SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
	}
	m_disAsm = new CDisAsm(m_hWnd, GetClientRect(), virtualMachine, context);
}

CDisAsmWnd::~CDisAsmWnd()
{
	delete m_disAsm;
	// Null from here on, so a size or focus message that arrives while the window goes away is not
	// passed to the deleted view.
	m_disAsm = nullptr;
	if(IsWindow())
	{
		HWND window = m_hWnd;
		RemovePropW(window, L"CWindow::this");
		// Cleared before the window is destroyed, which is why the calls below use the local copy
		// of the handle.
		m_hWnd = nullptr;
		// An MDI child leaves through its client.
		HWND client = ::GetParent(window);
		if(client)
		{
			SendMessageW(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(window), 0);
		}
		else
		{
			DestroyWindow(window);
		}
	}
}

CDisAsm* CDisAsmWnd::GetDisAsm() const
{
	return m_disAsm;
}

long CDisAsmWnd::OnSize(unsigned int, unsigned int, unsigned int)
{
	if(m_disAsm)
	{
		const CRect client = GetClientRect();
		SetWindowPos(m_disAsm->m_hWnd, nullptr, 0, 0, client.Width(), client.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
	}
	// The MDI child's default processing keeps the frame's menus right.
	return 1;
}

long CDisAsmWnd::OnSetFocus()
{
	if(m_disAsm)
	{
		m_disAsm->SetFocus();
	}
	return 1;
}

long CDisAsmWnd::OnCopy()
{
	if(m_disAsm)
	{
		SendMessageW(m_disAsm->m_hWnd, WM_COPY, 0, 0);
	}
	return 1;
}

long CDisAsmWnd::OnSysCommand(unsigned int command, LPARAM)
{
	return HideOnClose(m_hWnd, command);
}
