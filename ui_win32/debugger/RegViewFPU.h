#pragma once

#include "ui_win32/debugger/RegViewPage.h"

class CMIPSCpu;
class CVirtualMachine;

// The FPU registers, as words or singles (the right-button menu chooses).
class CRegViewFPU : public CRegViewPage
{
public:
	enum : unsigned short
	{
		ID_FORMAT_WORD = 40000,
		ID_FORMAT_DWORD = 40001,
		ID_FORMAT_SINGLE = 40002,
		ID_FORMAT_DOUBLE = 40003,
	};

	CRegViewFPU(HWND parent, const RECT& rect, CVirtualMachine& virtualMachine, CMIPSCpu* context);
	~CRegViewFPU() override;

	void Update() override;
	std::string GetRegisterText() const;

	unsigned int GetFormat() const;
	// The format menu, as the right button shows it (the caller destroys it).
	HMENU CreateFormatMenu() const;

protected:
	long OnRightButtonUp(int x, int y) override;
	long OnCommand(unsigned short id, unsigned short notifyCode, HWND control) override;

private:
	unsigned int m_format = 2;
	CMIPSCpu* m_context;
};
