/*
 * Shows the FPU registers in the format held in m_format, which the right-button menu changes. A
 * menu choice comes back as a command, which stores the format and rebuilds the text at once.
 */
#include "ui_win32/debugger/RegViewFPU.h"
#include "mips/MIPSCpu.h"
#include "ps2/VirtualMachine.h"
#include "ui_win32/debugger/RegViewText.h"

CRegViewFPU::CRegViewFPU(HWND parent, const RECT& rect, CVirtualMachine& virtualMachine, CMIPSCpu* context)
    : CRegViewPage(parent, rect)
    , m_context(context)
{
	// Connected last, because an update reads m_context.
	ConnectMachine(virtualMachine);
}

CRegViewFPU::~CRegViewFPU() = default;

void CRegViewFPU::Update()
{
	SetText(GetRegisterText());
}

std::string CRegViewFPU::GetRegisterText() const
{
	return CRegViewText::GetFpuText(m_context->state, m_format);
}

unsigned int CRegViewFPU::GetFormat() const
{
	return m_format;
}

HMENU CRegViewFPU::CreateFormatMenu() const
{
	HMENU menu = CreatePopupMenu();
	const struct
	{
		unsigned short id;
		const wchar_t* text;
	} items[] = {
	    {ID_FORMAT_WORD, L"32 Bits Integers"},
	    {ID_FORMAT_DWORD, L"64 Bits Integers"},
	    {ID_FORMAT_SINGLE, L"Single Precision Floating-Point Numbers"},
	    {ID_FORMAT_DOUBLE, L"Double Precision Floating-Point Numbers"},
	};
	for(const auto& item : items)
	{
		UINT flags = MF_STRING;
		// Command ids run in step with the format numbers: the initial format 2 checks 40002, the
		// single precision item.
		if(item.id - ID_FORMAT_WORD == static_cast<int>(m_format))
		{
			flags |= MF_CHECKED;
		}
		AppendMenuW(menu, flags, item.id, item.text);
	}
	return menu;
}

long CRegViewFPU::OnRightButtonUp(int, int)
{
	POINT cursor = {};
	GetCursorPos(&cursor);
	HMENU menu = CreateFormatMenu();
	TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, m_hWnd, nullptr);
	// The chosen command carries only its id, so the menu can be destroyed before OnCommand
	// handles it.
	DestroyMenu(menu);
	return 1;
}

long CRegViewFPU::OnCommand(unsigned short id, unsigned short, HWND)
{
	if(id >= ID_FORMAT_WORD && id <= ID_FORMAT_DOUBLE)
	{
		m_format = id - ID_FORMAT_WORD;
		Update();
		return 0;
	}
	return 1;
}
