/*
 * Declares an MDI child window that passes size, focus and copy messages on to the view it owns.
 */
#pragma once

#include "framework/win32/MDIChild.h"

class CDisAsm;
class CMIPSCpu;
class CVirtualMachine;

// The debugger's "Disassembly" MDI child: one CDisAsm over its client area.
class CDisAsmWnd : public Framework::Win32::CMDIChild
{
public:
	CDisAsmWnd(HWND parent, CVirtualMachine& virtualMachine, CMIPSCpu* context);
	~CDisAsmWnd() override;

	CDisAsm* GetDisAsm() const;

protected:
	long OnSize(unsigned int type, unsigned int width, unsigned int height) override;
	long OnSetFocus() override;
	long OnCopy() override;
	long OnSysCommand(unsigned int command, LPARAM lparam) override;

private:
	// Owned: created last in the constructor, deleted first in the destructor.
	CDisAsm* m_disAsm = nullptr;
};
