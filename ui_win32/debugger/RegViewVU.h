#pragma once

#include "ui_win32/debugger/RegViewPage.h"

class CMIPSCpu;
class CVirtualMachine;

// The vector unit's registers: VF, ACC, Q, I, P, R, flags and VI.
class CRegViewVU : public CRegViewPage
{
public:
	CRegViewVU(HWND parent, const RECT& rect, CVirtualMachine& virtualMachine, CMIPSCpu* context);
	~CRegViewVU() override;

	void Update() override;
	std::string GetRegisterText() const;

private:
	CMIPSCpu* m_context;
};
