/*
 * Feeds the hex view from a CPU context's memory map and keeps it current as the machine changes
 * state. A machine signal goes through the relay to the window's thread, where OnDefaultMessage
 * acknowledges it and repaints; painting then calls GetByte for each byte shown. The context menu
 * leads through OnCommand to the address prompt.
 */
#include "ui_win32/debugger/MemoryViewMIPS.h"
#include "framework/win32/InputBox.h"
#include "framework/win32/UserInteraction.h"
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"
#include "ps2/VirtualMachine.h"
#include "ui_win32/debugger/HexAnswer.h"
#include "ui_win32/debugger/MachineSignalRelay.h"
#include "ui_win32/debugger/MemoryViewByte.h"

using namespace Framework::Win32;

CMemoryViewMIPS::CMemoryViewMIPS(HWND parent, const RECT& rect, CVirtualMachine& virtualMachine, CMIPSCpu* context)
    : CMemoryView(parent, rect)
    , m_virtualMachine(virtualMachine)
    , m_context(context)
{
	SetSize(ADDRESS_SPACE_SIZE);
	// The base constructor set the range for a size of 0 and with its own font, so it is worked
	// out again.
	UpdateScrollRange();
	// The relay needs the window's handle, which exists once the base constructor has run.
	m_relay = std::make_unique<CMachineSignalRelay>(m_hWnd, WM_MEMORYVIEW_REDRAW);
	m_relay->Connect(virtualMachine.OnMachineStateChange);
}

CMemoryViewMIPS::~CMemoryViewMIPS()
{
	// Drops the signal connections while the window still exists; the base destructor destroys it
	// afterwards.
	m_relay.reset();
}

uint8_t CMemoryViewMIPS::GetByte(uint32_t address)
{
	if(!m_context || !m_context->memoryMap)
	{
		return 0xCC;
	}
	// Asked anew for each byte, so device handlers are left alone as soon as the machine is no
	// longer paused.
	const bool paused = m_virtualMachine.GetStatus() == CVirtualMachine::PAUSED;
	return ReadMemoryViewByte(*m_context->memoryMap, address, paused);
}

HFONT CMemoryViewMIPS::GetFont()
{
	// A new font each time, which the base class deletes after use; a cached handle would be dead
	// after the first call.
	return CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
	                   CLIP_DEFAULT_PRECIS, DRAFT_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New");
}

void CMemoryViewMIPS::RequestRedraw()
{
	m_relay->Request();
}

LRESULT CMemoryViewMIPS::OnDefaultMessage(UINT message, WPARAM wparam, LPARAM lparam)
{
	if(message == WM_MEMORYVIEW_REDRAW)
	{
		m_relay->Acknowledge();
		Redraw();
		return 0;
	}
	return CMemoryView::OnDefaultMessage(message, wparam, lparam);
}

long CMemoryViewMIPS::OnRightButtonUp(int, int)
{
	POINT cursor = {};
	GetCursorPos(&cursor);
	HMENU menu = CreatePopupMenu();
	AppendMenuW(menu, MF_STRING, ID_GOTOADDRESS, L"Goto Address...");
	// The choice comes back to this window as a WM_COMMAND, which OnCommand handles.
	TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, m_hWnd, nullptr);
	DestroyMenu(menu);
	return 1;
}

long CMemoryViewMIPS::OnCommand(unsigned short id, unsigned short, HWND)
{
	if(id == ID_GOTOADDRESS)
	{
		GotoAddress();
		return 0;
	}
	return 1;
}

void CMemoryViewMIPS::GotoAddress()
{
	if(m_virtualMachine.GetStatus() == CVirtualMachine::RUNNING)
	{
		CUserInteraction::GetInstance().Beep(0xFFFFFFFF);
		return;
	}
	CInputBox inputBox(L"Goto Address", L"Enter new address:", L"00000000");
	const wchar_t* answer = inputBox.GetValue(m_hWnd);
	if(!answer)
	{
		return;
	}
	// An answer that is no address goes the way of one beyond the space.
	const auto address = ParseHexAnswer(answer);
	if(!address)
	{
		return;
	}
	// Scrolling comes first so that the caret is placed against the new page. Both calls ignore an
	// address at or beyond ADDRESS_SPACE_SIZE.
	ScrollToAddress(*address);
	SetSelection(*address);
}
