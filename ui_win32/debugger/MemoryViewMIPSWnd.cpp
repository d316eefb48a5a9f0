/*
 * Frames a hex view and a status bar in one MDI child window. The view's selection signal rewrites
 * the status text, and each resize lays the two out again. The constructor builds the window, then
 * the panes, then the connection, and the destructor undoes this starting from the connection.
 */
#include "ui_win32/debugger/MemoryViewMIPSWnd.h"
#include <commctrl.h>
#include <algorithm>
#include <cstdio>
#include "framework/win32/StatusBar.h"
#include "ui_win32/debugger/HideOnClose.h"
#include "ui_win32/debugger/MemoryViewMIPS.h"

using namespace Framework::Win32;

namespace
{
	const wchar_t* const CLASSNAME = L"MemoryViewMIPSWnd";
}

CMemoryViewMIPSWnd::CMemoryViewMIPSWnd(HWND parent, CVirtualMachine& virtualMachine, CMIPSCpu* context)
{
	if(!DoesWindowClassExist(CLASSNAME))
	{
		WNDCLASSEXW windowClass;
		FillWindowClass(windowClass, CLASSNAME);
		RegisterClassExW(&windowClass);
	}
	m_hWnd = CreateWindowExW(WS_EX_MDICHILD, CLASSNAME, L"Memory",
	                         WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_CLIPCHILDREN, CW_USEDEFAULT,
	                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent, nullptr, GetModuleHandleW(nullptr),
	                         nullptr);
	SetClassPtr();

	// A placeholder size; RefreshLayout at the end of the constructor gives the view its real one.
	const RECT viewRect = {0, 0, 1, 1};
	m_memoryView = std::make_unique<CMemoryViewMIPS>(m_hWnd, viewRect, virtualMachine, context);
	m_statusBar = std::make_unique<CStatusBar>(m_hWnd);
	m_selectionConnection = m_memoryView->OnSelectionChange.connect([this](uint32_t) { UpdateStatusBar(); });
	// No selection has been signalled yet, so the first text is written by hand.
	UpdateStatusBar();
	RefreshLayout();
}

CMemoryViewMIPSWnd::~CMemoryViewMIPSWnd()
{
	// The slot uses this window and its status bar, so it is cut off before either pane goes.
	m_selectionConnection.disconnect();
	m_memoryView.reset();
	m_statusBar.reset();
	// The panes are gone by now, so their objects destroyed their own windows before the parent
	// could take them along.
	Destroy();
}

CMemoryViewMIPS* CMemoryViewMIPSWnd::GetMemoryView() const
{
	return m_memoryView.get();
}

CStatusBar& CMemoryViewMIPSWnd::GetStatusBar() const
{
	return *m_statusBar;
}

void CMemoryViewMIPSWnd::UpdateStatusBar()
{
	wchar_t text[32];
	// The text is 20 characters and a terminator, well within the 32.
	swprintf(text, 32, L"Address : 0x%08X", m_memoryView->GetSelection());
	SendMessageW(*m_statusBar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(text));
}

void CMemoryViewMIPSWnd::RefreshLayout()
{
	// A size message can arrive before the constructor has made both panes.
	if(!m_memoryView || !m_statusBar)
	{
		return;
	}
	// The status bar docks itself at the bottom when told of a new size.
	SendMessageW(*m_statusBar, WM_SIZE, 0, 0);
	RECT client = {};
	::GetClientRect(m_hWnd, &client);
	const int width = client.right - client.left;
	// The status bar's height is taken off; in a window shorter than the bar the result is
	// negative and is held at 0 below.
	const int height = client.bottom - client.top - static_cast<int>(m_statusBar->GetHeight());
	SetWindowPos(*m_memoryView, nullptr, 0, 0, width, std::max(height, 0), SWP_NOZORDER | SWP_NOACTIVATE);
}

long CMemoryViewMIPSWnd::OnSize(unsigned int, unsigned int, unsigned int)
{
	RefreshLayout();
	return 1;
}

long CMemoryViewMIPSWnd::OnSysCommand(unsigned int command, LPARAM)
{
	return HideOnClose(m_hWnd, command);
}

long CMemoryViewMIPSWnd::OnSetFocus()
{
	if(m_memoryView)
	{
		// Passes the focus on, so that the keys and the caret go to the hex view and not to this
		// frame.
		m_memoryView->SetFocus();
	}
	return 1;
}
