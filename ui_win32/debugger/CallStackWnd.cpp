/*
 * Lists the call stack of one CPU context and rebuilds it whenever the machine signals a state
 * change. Signals can arrive on another thread, so OnMachineSignal() either updates directly or
 * posts a message that OnDefaultMessage() turns into Update() on the window's thread. Each row
 * carries its function's start as item data, which a double-click sends out through
 * OnFunctionDblClick.
 */
#include "ui_win32/debugger/CallStackWnd.h"
#include "mips/MIPSCpu.h"
#include "ps2/VirtualMachine.h"
#include "ui_win32/debugger/CallStack.h"
#include "ui_win32/debugger/HideOnClose.h"

using namespace Framework::Win32;

namespace
{
	const wchar_t* const CLASS_NAME = L"CallStackWnd";
	const DWORD WINDOW_STYLE = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_CLIPCHILDREN;
	// Item data of the "unavailable" row: no function starts at 1.
	const LPARAM UNAVAILABLE_DATA = 1;
}

CCallStackWnd::CCallStackWnd(HWND parent, CVirtualMachine& virtualMachine, CMIPSCpu* context)
    : m_virtualMachine(virtualMachine)
    , m_context(context)
{
	if(!DoesWindowClassExist(CLASS_NAME))
	{
		WNDCLASSEXW windowClass;
		FillWindowClass(windowClass, CLASS_NAME);
		RegisterClassExW(&windowClass);
	}
	m_hWnd = CreateWindowExW(WS_EX_MDICHILD, CLASS_NAME, L"Call Stack", WINDOW_STYLE, CW_USEDEFAULT, CW_USEDEFAULT,
	                         CW_USEDEFAULT, CW_USEDEFAULT, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
	SetClassPtr();

	m_machineStateConnection = m_virtualMachine.OnMachineStateChange.connect([this]() { OnMachineSignal(); });
	m_runningStateConnection = m_virtualMachine.OnRunningStateChange.connect([this]() { OnMachineSignal(); });

	// Created without a sort style, so rows keep the order of the walk. The size is a placeholder
	// until RefreshLayout().
	m_list = new CListView(CRect(0, 0, 1, 1), m_hWnd, LVS_REPORT);
	m_list->SetExtendedListViewStyle(LVS_EX_FULLROWSELECT);
	m_list->InsertColumn(0, L"Function", 100);
	m_list->InsertColumn(1, L"Caller", 100);
	RefreshLayout();
	Update();
}

CCallStackWnd::~CCallStackWnd()
{
	// No machine signal may reach a window that is going away.
	m_machineStateConnection.disconnect();
	m_runningStateConnection.disconnect();
	// The window goes before the list object, because OnNotify() and OnSize() use m_list and may
	// still be called during destruction.
	if(IsWindow())
	{
		Destroy();
	}
	delete m_list;
}

CListView& CCallStackWnd::GetList()
{
	return *m_list;
}

void CCallStackWnd::OnMachineSignal()
{
	// List calls send messages to the window's thread; making them from another thread would block
	// it until that thread answers.
	if(GetWindowThreadProcessId(m_hWnd, nullptr) == GetCurrentThreadId())
	{
		Update();
		return;
	}
	// The emulation thread (a breakpoint, a finished step) leaves the list to
	// the window's own thread.
	if(!m_updatePending.exchange(true))
	{
		PostMessageW(m_hWnd, WM_UPDATE_CALLSTACK, 0, 0);
	}
}

void CCallStackWnd::Update()
{
	// Cleared before the registers and memory are read: a signal that arrives during the walk then
	// posts another update instead of being lost.
	m_updatePending = false;
	// Drawing is off while the rows are replaced, which avoids flicker; the list must be
	// invalidated afterwards to show the result.
	SendMessageW(m_list->m_hWnd, WM_SETREDRAW, FALSE, 0);
	SendMessageW(m_list->m_hWnd, LVM_DELETEALLITEMS, 0, 0);
	// A null context gives no frames, so the loop that dereferences it below never runs and the
	// unavailable row appears instead.
	const CCallStack::FrameList frames = m_context ? CCallStack::Walk(*m_context) : CCallStack::FrameList();
	if(frames.empty())
	{
		m_list->InsertItem(0, CCallStack::UNAVAILABLE_TEXT, UNAVAILABLE_DATA);
	}
	for(const auto& frame : frames)
	{
		const int row =
		    m_list->InsertItem(m_list->GetItemCount(), CCallStack::FormatFunction(*m_context, frame.function),
		                       static_cast<LPARAM>(frame.function));
		m_list->SetItemText(row, 1, CCallStack::FormatCaller(frame.caller));
	}
	SendMessageW(m_list->m_hWnd, WM_SETREDRAW, TRUE, 0);
	InvalidateRect(m_list->m_hWnd, nullptr, TRUE);
}

void CCallStackWnd::RefreshLayout()
{
	// Null until the constructor has made the list; it then calls this method itself.
	if(!m_list)
	{
		return;
	}
	const CRect client = GetClientRect();
	SetWindowPos(m_list->m_hWnd, nullptr, 0, 0, client.Width(), client.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
	// Read after the resize, and from the list's own client area, which leaves out its borders and
	// any scroll bar.
	const int half = m_list->GetClientRect().Width() / 2;
	SendMessageW(m_list->m_hWnd, LVM_SETCOLUMNWIDTH, 0, half);
	SendMessageW(m_list->m_hWnd, LVM_SETCOLUMNWIDTH, 1, half);
}

LRESULT CCallStackWnd::OnNotify(WPARAM, NMHDR* header)
{
	if(!header || !m_list || header->hwndFrom != m_list->m_hWnd || header->code != NM_DBLCLK)
	{
		return 0;
	}
	// The mark is -1 when no row has been selected.
	const int row = static_cast<int>(SendMessageW(m_list->m_hWnd, LVM_GETSELECTIONMARK, 0, 0));
	if(row < 0)
	{
		return 0;
	}
	const LPARAM data = m_list->GetItemData(row);
	if(data != UNAVAILABLE_DATA)
	{
		OnFunctionDblClick(static_cast<uint32_t>(data));
	}
	return 0;
}

long CCallStackWnd::OnSize(unsigned int, unsigned int, unsigned int)
{
	RefreshLayout();
	return 1;
}

long CCallStackWnd::OnSysCommand(unsigned int command, LPARAM)
{
	return HideOnClose(m_hWnd, command);
}

LRESULT CCallStackWnd::OnDefaultMessage(UINT message, WPARAM wparam, LPARAM lparam)
{
	if(message == WM_UPDATE_CALLSTACK)
	{
		Update();
		return 0;
	}
	return CMDIChild::OnDefaultMessage(message, wparam, lparam);
}
