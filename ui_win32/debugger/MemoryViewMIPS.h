#pragma once

#include <memory>
#include "ui_win32/debugger/MemoryView.h"

class CMachineSignalRelay;
class CMIPSCpu;
class CVirtualMachine;

// The hex view over one CPU context's address space (0 to 0x2003FFF),
// read through its memory map.
class CMemoryViewMIPS : public CMemoryView
{
public:
	enum : unsigned short
	{
		ID_GOTOADDRESS = 40001,
	};

	enum : uint32_t
	{
		ADDRESS_SPACE_SIZE = 0x2004000,
	};

	CMemoryViewMIPS(HWND parent, const RECT& rect, CVirtualMachine& virtualMachine, CMIPSCpu* context);
	~CMemoryViewMIPS() override;

	uint8_t GetByte(uint32_t address) override;
	// "Goto Address...": prompts, then scrolls to and selects the answer.
	void GotoAddress();

	// A machine-signal slot: repaints on the view's own thread.
	void RequestRedraw();

protected:
	HFONT GetFont() override;
	long OnRightButtonUp(int x, int y) override;
	long OnCommand(unsigned short id, unsigned short notifyCode, HWND control) override;
	LRESULT OnDefaultMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
	enum : UINT
	{
		WM_MEMORYVIEW_REDRAW = WM_USER + 0x141,
	};

	CVirtualMachine& m_virtualMachine;
	CMIPSCpu* m_context;
	std::unique_ptr<CMachineSignalRelay> m_relay;
};
