/*
 * Shows one CPU context's vector unit registers as page text: every Update formats the register
 * block afresh through CRegViewText and hands the result to the page's SetText.
 */
#include "ui_win32/debugger/RegViewVU.h"
#include "mips/MIPSCpu.h"
#include "ps2/VirtualMachine.h"
#include "ui_win32/debugger/RegViewText.h"

CRegViewVU::CRegViewVU(HWND parent, const RECT& rect, CVirtualMachine& virtualMachine, CMIPSCpu* context)
    : CRegViewPage(parent, rect)
    , m_context(context)
{
	ConnectMachine(virtualMachine);
	// The only page with text before the machine first speaks.
	Update();
}

CRegViewVU::~CRegViewVU() = default;

void CRegViewVU::Update()
{
	SetText(GetRegisterText());
}

std::string CRegViewVU::GetRegisterText() const
{
	return CRegViewText::GetVuText(m_context->state);
}
