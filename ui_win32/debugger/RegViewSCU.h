/*
 * Declares the page that renders one CPU context's coprocessor registers; the context is not owned
 * and must outlive the page.
 */
#pragma once

#include "ui_win32/debugger/RegViewPage.h"

class CMIPSCpu;
class CVirtualMachine;

// The system coprocessor's 32 registers.
class CRegViewSCU : public CRegViewPage
{
public:
	CRegViewSCU(HWND parent, const RECT& rect, CVirtualMachine& virtualMachine, CMIPSCpu* context);
	~CRegViewSCU() override;

	void Update() override;
	std::string GetRegisterText() const;

private:
	CMIPSCpu* m_context;
};
