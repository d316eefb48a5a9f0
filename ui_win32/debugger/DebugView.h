#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <windows.h>
#include <boost/signals2/connection.hpp>

class CPS2VM;
class CMIPSCpu;
class CDisAsmWnd;
class CRegViewWnd;
class CMemoryViewMIPSWnd;
class CCallStackWnd;

// One processor as the debugger shows it: its disassembly, registers,
// memory and call stack, four MDI children of the debugger, and how to step
// it. The view has no window of its own.
class CDebugView
{
public:
	typedef std::function<void()> StepFunction;

	CDebugView(HWND parent, CPS2VM& machine, CMIPSCpu& context, StepFunction step, const char* name);
	virtual ~CDebugView();

	CDebugView(const CDebugView&) = delete;
	CDebugView& operator=(const CDebugView&) = delete;

	const char* GetName() const;
	CMIPSCpu& GetContext();
	void Step();
	void HideAllWindows();

	CDisAsmWnd* GetDisassemblyWindow();
	CRegViewWnd* GetRegisterViewWindow();
	CMemoryViewMIPSWnd* GetMemoryViewWindow();
	CCallStackWnd* GetCallStackWindow();

private:
	void OnCallStackWndFunctionDblClick(uint32_t address);

	std::string m_name;
	CPS2VM& m_machine;
	CMIPSCpu& m_context;
	StepFunction m_step;

	std::unique_ptr<CDisAsmWnd> m_disAsmWnd;
	std::unique_ptr<CRegViewWnd> m_regViewWnd;
	std::unique_ptr<CMemoryViewMIPSWnd> m_memoryViewWnd;
	std::unique_ptr<CCallStackWnd> m_callStackWnd;

	boost::signals2::scoped_connection m_callStackConnection;
};
