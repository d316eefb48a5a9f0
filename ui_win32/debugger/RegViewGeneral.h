/*
 * Declares the page that renders the general registers of one CPU context, which it does not own
 * and which must outlive it.
 */
#pragma once

#include "ui_win32/debugger/RegViewPage.h"

class CMIPSCpu;
class CVirtualMachine;

// The general registers: GPRs, LO/HI, LO1/HI1, SA.
class CRegViewGeneral : public CRegViewPage
{
public:
	CRegViewGeneral(HWND parent, const RECT& rect, CVirtualMachine& virtualMachine, CMIPSCpu* context);
	~CRegViewGeneral() override;

	void Update() override;
	std::string GetRegisterText() const;

private:
	CVirtualMachine& m_virtualMachine;
	CMIPSCpu* m_context;
};
