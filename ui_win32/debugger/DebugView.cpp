/*
 * Groups the four windows that show one processor and connects two of them: a double-click in the
 * call stack moves the disassembly to that function. Stepping is passed on to the function given
 * at construction.
 */
#include "ui_win32/debugger/DebugView.h"
#include "ps2/PS2VM.h"
#include "ui_win32/debugger/CallStackWnd.h"
#include "ui_win32/debugger/DisAsm.h"
#include "ui_win32/debugger/DisAsmWnd.h"
#include "ui_win32/debugger/MemoryViewMIPSWnd.h"
#include "ui_win32/debugger/RegViewWnd.h"

CDebugView::CDebugView(HWND parent, CPS2VM& machine, CMIPSCpu& context, StepFunction step, const char* name)
    : m_name(name)
    , m_machine(machine)
    , m_context(context)
    , m_step(std::move(step))
{
	m_disAsmWnd = std::make_unique<CDisAsmWnd>(parent, machine, &context);
	m_regViewWnd = std::make_unique<CRegViewWnd>(parent, machine, &context);
	m_memoryViewWnd = std::make_unique<CMemoryViewMIPSWnd>(parent, machine, &context);
	m_callStackWnd = std::make_unique<CCallStackWnd>(parent, machine, &context);
	// Needs all four windows to exist, since it dereferences each one. They stay hidden until
	// someone shows them.
	HideAllWindows();
	m_callStackConnection = m_callStackWnd->OnFunctionDblClick.connect([this](uint32_t address)
	                                                                   { OnCallStackWndFunctionDblClick(address); });
}

CDebugView::~CDebugView()
{
	// The handler uses the disassembly window, so the connection is cut before any window goes;
	// the disassembly is released last.
	m_callStackConnection.disconnect();
	m_callStackWnd.reset();
	m_memoryViewWnd.reset();
	m_regViewWnd.reset();
	m_disAsmWnd.reset();
}

const char* CDebugView::GetName() const
{
	return m_name.c_str();
}

CMIPSCpu& CDebugView::GetContext()
{
	return m_context;
}

void CDebugView::Step()
{
	// An empty function would throw std::bad_function_call here, so the creator must supply a
	// callable one.
	m_step();
}

void CDebugView::HideAllWindows()
{
	m_disAsmWnd->Show(SW_HIDE);
	m_regViewWnd->Show(SW_HIDE);
	m_memoryViewWnd->Show(SW_HIDE);
	m_callStackWnd->Show(SW_HIDE);
}

CDisAsmWnd* CDebugView::GetDisassemblyWindow()
{
	return m_disAsmWnd.get();
}

CRegViewWnd* CDebugView::GetRegisterViewWindow()
{
	return m_regViewWnd.get();
}

CMemoryViewMIPSWnd* CDebugView::GetMemoryViewWindow()
{
	return m_memoryViewWnd.get();
}

CCallStackWnd* CDebugView::GetCallStackWindow()
{
	return m_callStackWnd.get();
}

void CDebugView::OnCallStackWndFunctionDblClick(uint32_t address)
{
	// Set the address before redrawing, so the repaint shows the new place. A hidden disassembly
	// window is not shown by this handler.
	m_disAsmWnd->GetDisAsm()->SetAddress(address);
	m_disAsmWnd->GetDisAsm()->Redraw();
}
