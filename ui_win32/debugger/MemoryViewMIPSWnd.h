#pragma once

#include <boost/signals2.hpp>
#include <memory>
#include "framework/win32/MDIChild.h"

class CMIPSCpu;
class CVirtualMachine;
class CMemoryViewMIPS;
namespace Framework
{
	namespace Win32
	{
		class CStatusBar;
	}
}

// The "Memory" window of a debugger view: the hex view of its context over
// a status bar with the selected address.
class CMemoryViewMIPSWnd : public Framework::Win32::CMDIChild
{
public:
	CMemoryViewMIPSWnd(HWND parent, CVirtualMachine& virtualMachine, CMIPSCpu* context);
	~CMemoryViewMIPSWnd() override;

	CMemoryViewMIPS* GetMemoryView() const;
	Framework::Win32::CStatusBar& GetStatusBar() const;

protected:
	long OnSize(unsigned int type, unsigned int width, unsigned int height) override;
	long OnSysCommand(unsigned int command, LPARAM lparam) override;
	long OnSetFocus() override;

private:
	void UpdateStatusBar();
	void RefreshLayout();

	std::unique_ptr<CMemoryViewMIPS> m_memoryView;
	std::unique_ptr<Framework::Win32::CStatusBar> m_statusBar;
	boost::signals2::scoped_connection m_selectionConnection;
};
