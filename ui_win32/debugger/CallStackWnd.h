#pragma once

#include <atomic>
#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>
#include <cstdint>
#include "framework/win32/ListView.h"
#include "framework/win32/MDIChild.h"

class CMIPSCpu;
class CVirtualMachine;

// "Call Stack": the frames of one CPU context, walked with the subroutine
// analysis (CCallStack) and listed as function and caller.
class CCallStackWnd : public Framework::Win32::CMDIChild
{
public:
	CCallStackWnd(HWND parent, CVirtualMachine& virtualMachine, CMIPSCpu* context);
	~CCallStackWnd() override;

	// Rebuilds the list from the context's registers and memory. On the
	// window's thread only; the machine slots get here through a message.
	void Update();

	Framework::Win32::CListView& GetList();

	// The start of the function on a double-clicked row.
	boost::signals2::signal<void(uint32_t)> OnFunctionDblClick;

protected:
	LRESULT OnNotify(WPARAM wparam, NMHDR* header) override;
	long OnSize(unsigned int type, unsigned int width, unsigned int height) override;
	long OnSysCommand(unsigned int command, LPARAM lparam) override;
	LRESULT OnDefaultMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
	// Private message that carries a machine signal over to the window.
	enum : UINT
	{
		WM_UPDATE_CALLSTACK = WM_APP + 0x105,
	};

	void OnMachineSignal();
	void RefreshLayout();

	CVirtualMachine& m_virtualMachine;
	CMIPSCpu* m_context = nullptr;
	Framework::Win32::CListView* m_list = nullptr;
	// One queued update at a time, however many signals arrive meanwhile.
	std::atomic<bool> m_updatePending{false};
	boost::signals2::scoped_connection m_machineStateConnection;
	boost::signals2::scoped_connection m_runningStateConnection;
};
