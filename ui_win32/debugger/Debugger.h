#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <windows.h>
#include <boost/signals2/connection.hpp>
#include "framework/win32/MDIFrame.h"
#include "ui_win32/debugger/DebuggerLayout.h"
#include "ui_win32/debugger/DebuggerTestPrograms.h"

class CPS2VM;
class CDebugView;
class CDisAsmWnd;
class CMemoryViewMIPSWnd;
class CCallStackWnd;
class CELFView;
class CFunctionsView;
class COsEventViewWnd;

// The debugger: a hidden MDI frame over the machine with one view of four
// windows per processor (EE, VU0, VU1, IOP), the function list, the ELF
// viewer and the OS-event list. It keeps the windows' geometry in the
// preferences, loads and saves the executable's debug tags as executables
// come and go, and offers a few machine commands of its own.
class CDebugger : public Framework::Win32::CMDIFrame
{
public:
	enum
	{
		VIEW_EE,
		VIEW_VU0,
		VIEW_VU1,
		VIEW_IOP,
		VIEW_COUNT,
	};

	enum : UINT
	{
		// Sent (synchronously) by the EE kernel's signals, whatever thread
		// raised them.
		WM_EXECUTABLE_UNLOADING = WM_USER,
		WM_EXECUTABLE_CHANGE = WM_USER + 1,
	};

	explicit CDebugger(CPS2VM& machine);
	~CDebugger() override;

	// Gives the process a console of 1000 lines and sends stdout there,
	// unbuffered. When TARVEX_INHERIT_STDOUT is set (test runs, scripts), the
	// standard output the process was started with is kept instead: under
	// Wine a new console's output never reaches the Unix side.
	static void InitializeConsole();

	// The main window's loop translates keys through it while the debugger
	// is active.
	HACCEL GetAccelerators() const;

	// The windows of the current view.
	CDisAsmWnd* GetDisassemblyWindow();
	CMemoryViewMIPSWnd* GetMemoryViewWindow();
	CCallStackWnd* GetCallStackWindow();

	int GetCurrentViewIndex() const;
	CDebugView* GetView(int index);
	CFunctionsView* GetFunctionsView();
	CELFView* GetElfView();
	COsEventViewWnd* GetOsEventView();

protected:
	long OnCommand(unsigned short id, unsigned short notifyCode, HWND control) override;
	long OnSysCommand(unsigned int command, LPARAM lparam) override;
	// The frame's own messages; every other one gets the frame's default.
	LRESULT OnDefaultMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
	// Reasons a command of the menu was chosen while the machine could not
	// take it; they all give the simple beep.
	void Beep();
	bool IsMachineRunning() const;

	void SetCurrentView(int index);
	CDebugView* GetCurrentView();
	void UpdateTitle();
	void SaveViewLayout();
	void LoadViewLayout();
	void SerializeWindowGeometry(HWND window, DebuggerLayout::VIEW_WINDOW key);
	void UnserializeWindowGeometry(HWND window, DebuggerLayout::VIEW_WINDOW key);
	void ApplyFixedLayout(DebuggerLayout::FIXED_LAYOUT layout);
	void Layout1024();
	void Layout1280();
	void Layout1600();
	std::array<HWND, DebuggerLayout::VIEW_WINDOW_COUNT> GetViewWindows(CDebugView& view);

	void ShowAndFocus(HWND window);
	void UpdateLoggingMenu();
	void CreateAccelerators();

	void StepCPU();
	void SaveState();
	void LoadState();
	void FindValue();
	void AssembleJAL();
	void StartTestProgram(DEBUGGER_TEST_PROGRAM program);
	void AssembleShiftTest();
	void Assemble64BitShiftTest();
	void AssembleSplitLoadTest();
	void Assemble64BitAdditionTest();
	void AssembleSltTest();

	void OnFunctionDblClick(uint32_t address);
	void OnFunctionsStateChange();
	void OnExecutableChange();
	void OnExecutableUnloading();
	void OnExecutableChangeMsg();
	void OnExecutableUnloadingMsg();

	CPS2VM& m_virtualMachine;
	HACCEL m_accelerators = nullptr;

	std::unique_ptr<CELFView> m_elfView;
	std::unique_ptr<CFunctionsView> m_functionsView;
	std::unique_ptr<COsEventViewWnd> m_osEventView;
	// Nothing creates the test-engine console: its command does nothing
	// while there is none.
	Framework::Win32::CWindow* m_testEngineConsole = nullptr;

	std::array<std::unique_ptr<CDebugView>, VIEW_COUNT> m_views;
	int m_currentView = -1;

	boost::signals2::scoped_connection m_functionDblClickConnection;
	boost::signals2::scoped_connection m_functionsStateChangeConnection;
	boost::signals2::scoped_connection m_osEventDblClickConnection;
	boost::signals2::scoped_connection m_executableChangeConnection;
	boost::signals2::scoped_connection m_executableUnloadingConnection;
};
