/*
 * Shows the general registers by formatting the context's state anew at each update; the base page
 * stores, scrolls and draws the result.
 */
#include "ui_win32/debugger/RegViewGeneral.h"
#include "mips/MIPSCpu.h"
#include "ps2/VirtualMachine.h"
#include "ui_win32/debugger/RegViewText.h"

CRegViewGeneral::CRegViewGeneral(HWND parent, const RECT& rect, CVirtualMachine& virtualMachine, CMIPSCpu* context)
    : CRegViewPage(parent, rect)
    , m_virtualMachine(virtualMachine)
    , m_context(context)
{
	// Connected after m_context is set, because Update reads it.
	ConnectMachine(virtualMachine);
}

CRegViewGeneral::~CRegViewGeneral() = default;

void CRegViewGeneral::Update()
{
	SetText(GetRegisterText());
}

std::string CRegViewGeneral::GetRegisterText() const
{
	return CRegViewText::GetGeneralText(m_context->state);
}
