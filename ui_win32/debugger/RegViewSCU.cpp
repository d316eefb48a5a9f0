/*
 * Shows the system coprocessor registers, formatting the context's state again at each update; the
 * machine is connected only once m_context, which Update reads, is set.
 */
#include "ui_win32/debugger/RegViewSCU.h"
#include "mips/MIPSCpu.h"
#include "ps2/VirtualMachine.h"
#include "ui_win32/debugger/RegViewText.h"

CRegViewSCU::CRegViewSCU(HWND parent, const RECT& rect, CVirtualMachine& virtualMachine, CMIPSCpu* context)
    : CRegViewPage(parent, rect)
    , m_context(context)
{
	ConnectMachine(virtualMachine);
}

CRegViewSCU::~CRegViewSCU() = default;

void CRegViewSCU::Update()
{
	SetText(GetRegisterText());
}

std::string CRegViewSCU::GetRegisterText() const
{
	return CRegViewText::GetScuText(m_context->state);
}
