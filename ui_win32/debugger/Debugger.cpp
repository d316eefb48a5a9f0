/*
 * Builds the debugger's MDI frame, fills it with one view per processor plus the shared function,
 * ELF and OS-event windows, and turns menu commands and accelerator keys into calls on the
 * machine. One index selects the current view; the window getters, the title and the layout code
 * go through it, so a command acts on the processor being shown. Kernel signals about executables
 * are turned into window messages, and the handlers of those messages move the debug tags and the
 * ELF in and out of the windows. Geometry is read when a view comes up and written before it is
 * hidden or destroyed.
 */
#include "ui_win32/debugger/Debugger.h"
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include "framework/StringConversion.h"
#include "framework/win32/AcceleratorTableGenerator.h"
#include "framework/win32/InputBox.h"
#include "framework/win32/UserInteraction.h"
#include "ps2/AppConfig.h"
#include "ps2/PS2VM.h"
#include "ps2/Ps2Const.h"
#include "ps2/os/PS2OS.h"
#include "ui_win32/debugger/CallStackWnd.h"
#include "ui_win32/debugger/DebugView.h"
#include "ui_win32/debugger/DisAsm.h"
#include "ui_win32/debugger/DisAsmWnd.h"
#include "ui_win32/debugger/ELFView.h"
#include "ui_win32/debugger/FunctionsView.h"
#include "ui_win32/debugger/HexAnswer.h"
#include "ui_win32/debugger/HideOnClose.h"
#include "ui_win32/debugger/MemoryCommands.h"
#include "ui_win32/debugger/MemoryViewMIPSWnd.h"
#include "ui_win32/debugger/OsEventViewWnd.h"
#include "ui_win32/debugger/RegViewWnd.h"
#include "ui_win32/resource.h"

#define CLSNAME L"CDebugger"
#define TITLE L"Tarvex! - Debugger"

namespace
{
	// Relative to the current directory of the process, so the same state is found again only when
	// the program is started from the same place.
	const char* const STATE_FOLDER = "./config/";
	const char* const STATE_PATH = "./config/state.sta";
	// Zero-based position in the menu bar, hence the third popup. Both numbers must follow the
	// menu resource, because the items are addressed by position and not by identifier.
	const unsigned int LOGGING_MENU_POSITION = 2;
	const unsigned int LOGGING_ITEM_COUNT = 7;
}

// Picks one of two outputs for printf: the inherited one, or a console made here. Any failure on
// the way leaves the remaining steps undone or harmlessly skipped, and none is reported, as there
// is nowhere to print it yet.
void CDebugger::InitializeConsole()
{
	const char* inherit = getenv("TARVEX_INHERIT_STDOUT");
	// A variable that is set but empty counts as not set, so a script can switch the behaviour off
	// without removing it.
	if(inherit && inherit[0] != '\0')
	{
		// Unbuffered, so a test reading the pipe sees each message as it
		// is printed, even if the program is killed.
		setvbuf(stdout, nullptr, _IONBF, 0);
		return;
	}
	// Fails when the process already has a console; stdout then stays as it was.
	if(!AllocConsole())
	{
		return;
	}
	HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
	CONSOLE_SCREEN_BUFFER_INFO info;
	if(output != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(output, &info))
	{
		// Only the height changes. The width comes from the current buffer, since the call takes
		// both at once.
		COORD size = info.dwSize;
		size.Y = 1000;
		SetConsoleScreenBufferSize(output, size);
	}
	// CONOUT$ names the console's screen buffer. The C runtime's stdout does not follow
	// AllocConsole by itself, so it has to be opened again on that name.
	if(freopen("CONOUT$", "w", stdout))
	{
		setvbuf(stdout, nullptr, _IONBF, 0);
	}
	std::ios::sync_with_stdio();
}

//---------------------------------------------------------------------------
// Life cycle

CDebugger::CDebugger(CPS2VM& virtualMachine)
    : m_virtualMachine(virtualMachine)
{
	// Must come before any layout is loaded or saved: an undeclared preference reads as zero or
	// hidden, and saving to it does nothing.
	DebuggerLayout::RegisterPreferences(CAppConfig::GetInstance());

	// A window class belongs to the process, so a second debugger finds the first one's
	// registration and reuses it.
	if(!DoesWindowClassExist(CLSNAME))
	{
		WNDCLASSEXW windowClass;
		FillWindowClass(windowClass, CLSNAME);
		windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
		RegisterClassExW(&windowClass);
	}
	// Created without WS_VISIBLE, so the frame stays hidden until something shows it. Without a
	// parent no other window destroys it either, which leaves that to the destructor.
	Create(0, CLSNAME, L"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, Framework::Win32::CRect(0, 0, 640, 480), nullptr);
	if(!m_hWnd)
	{
		throw std::runtime_error("Couldn't create the debugger window.");
	}
	// A menu attached to a window is destroyed with that window, so the handle is not kept.
	SetMenu(m_hWnd, LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_DEBUGGER)));
	CreateClient();
	// The MDI client is the parent of every window created below, so it has to exist first.
	HWND client = *GetClient();

	m_elfView = std::make_unique<CELFView>(client);
	m_elfView->Show(SW_HIDE);
	m_functionsView = std::make_unique<CFunctionsView>(client);
	m_functionsView->Show(SW_HIDE);
	// The function list and the OS-event list share one slot: a double click in either moves the
	// disassembly of whichever view is current at that moment.
	m_functionDblClickConnection =
	    m_functionsView->OnFunctionDblClick.connect([this](uint32_t address) { OnFunctionDblClick(address); });
	m_functionsStateChangeConnection =
	    m_functionsView->OnFunctionsStateChange.connect([this]() { OnFunctionsStateChange(); });

	m_osEventView = std::make_unique<COsEventViewWnd>(client);
	m_osEventView->Show(SW_HIDE);
	m_osEventDblClickConnection =
	    m_osEventView->OnEventDblClick.connect([this](uint32_t address) { OnFunctionDblClick(address); });

	// No view yet. The first SetCurrentView therefore finds no previous view and does not
	// overwrite the saved geometry with that of freshly created windows.
	m_currentView = -1;
	CPS2VM& machine = m_virtualMachine;
	// Each view gets its processor's context and its own step function. The lambdas refer to the
	// machine and not to the debugger, so the machine must outlive the views.
	m_views[VIEW_EE] = std::make_unique<CDebugView>(
	    client, machine, machine.GetEeContext(), [&machine]() { machine.StepEe(); }, "EmotionEngine");
	// The machine has no step of its own for VU0: it runs with the EE.
	m_views[VIEW_VU0] = std::make_unique<CDebugView>(
	    client, machine, machine.GetVu0Context(), [&machine]() { machine.StepEe(); }, "Vector Unit 0");
	m_views[VIEW_VU1] = std::make_unique<CDebugView>(
	    client, machine, machine.GetVu1Context(), [&machine]() { machine.StepVu1(); }, "Vector Unit 1");
	m_views[VIEW_IOP] = std::make_unique<CDebugView>(
	    client, machine, machine.GetIop().m_cpu, [&machine]() { machine.StepIop(); }, "IO Processor");

	// Connected only now because the handlers use the ELF and function views, which must exist
	// before the first signal arrives.
	CPS2OS& os = m_virtualMachine.GetOs();
	m_executableChangeConnection = os.OnExecutableChange.connect([this]() { OnExecutableChange(); });
	m_executableUnloadingConnection = os.OnExecutableUnloading.connect([this]() { OnExecutableUnloading(); });

	// Needs the function list as well as the views, since switching also gives the list its
	// context.
	SetCurrentView(VIEW_EE);
	LoadViewLayout();
	// IsWindowVisible also looks at the parents, so while the frame is hidden its disassembly does
	// not take the focus from another window.
	if(IsWindowVisible(*GetDisassemblyWindow()))
	{
		GetDisassemblyWindow()->SetFocus();
	}

	UpdateLoggingMenu();
	CreateAccelerators();
}

// The order matters. Signals are cut first, then the tags and the layout are saved while the
// windows they need still exist, then the views go, and the frame that holds them goes last.
CDebugger::~CDebugger()
{
	// Nothing more from the kernel while the windows go.
	m_executableChangeConnection.disconnect();
	m_executableUnloadingConnection.disconnect();
	// The executable's tags are saved when the program ends.
	OnExecutableUnloadingMsg();
	if(m_accelerators)
	{
		DestroyAcceleratorTable(m_accelerators);
		m_accelerators = nullptr;
	}
	SaveViewLayout();
	m_functionDblClickConnection.disconnect();
	m_functionsStateChangeConnection.disconnect();
	m_osEventDblClickConnection.disconnect();
	for(auto& view : m_views)
	{
		view.reset();
	}
	m_elfView.reset();
	m_functionsView.reset();
	m_osEventView.reset();
	delete m_testEngineConsole;
	m_testEngineConsole = nullptr;
	// The frame outlives the main window's: it has no parent to take it.
	Destroy();
}

//---------------------------------------------------------------------------
// Accessors

HACCEL CDebugger::GetAccelerators() const
{
	return m_accelerators;
}

CDebugView* CDebugger::GetCurrentView()
{
	return GetView(m_currentView);
}

// Gives null for an index outside 0 to VIEW_COUNT - 1. The starting value -1 thus means "no view"
// without a special case in the callers.
CDebugView* CDebugger::GetView(int index)
{
	if(index < 0 || index >= VIEW_COUNT)
	{
		return nullptr;
	}
	return m_views[index].get();
}

int CDebugger::GetCurrentViewIndex() const
{
	return m_currentView;
}

// Null only while there is no current view. SetCurrentView refuses indexes without a view, so once
// the constructor is done a view stays selected until the destructor, and OnCommand relies on that
// when it dereferences the result unchecked. The two getters below work the same way.
CDisAsmWnd* CDebugger::GetDisassemblyWindow()
{
	CDebugView* view = GetCurrentView();
	return view ? view->GetDisassemblyWindow() : nullptr;
}

CMemoryViewMIPSWnd* CDebugger::GetMemoryViewWindow()
{
	CDebugView* view = GetCurrentView();
	return view ? view->GetMemoryViewWindow() : nullptr;
}

CCallStackWnd* CDebugger::GetCallStackWindow()
{
	CDebugView* view = GetCurrentView();
	return view ? view->GetCallStackWindow() : nullptr;
}

CFunctionsView* CDebugger::GetFunctionsView()
{
	return m_functionsView.get();
}

CELFView* CDebugger::GetElfView()
{
	return m_elfView.get();
}

COsEventViewWnd* CDebugger::GetOsEventView()
{
	return m_osEventView.get();
}

//---------------------------------------------------------------------------
// Views and layouts

void CDebugger::SetCurrentView(int index)
{
	// Choosing the current view again changes nothing, which also spares its windows a round of
	// hiding and showing.
	if(index == m_currentView || GetView(index) == nullptr)
	{
		return;
	}
	if(CDebugView* previous = GetCurrentView())
	{
		// Saved before hiding: hiding clears the visible style, and every window would be stored
		// as hidden. The views share one set of preferences, so the next view takes over the
		// places of this one.
		SaveViewLayout();
		previous->HideAllWindows();
	}
	// Has to change between the save above and the load below, since both work on the current
	// view.
	m_currentView = index;
	LoadViewLayout();
	UpdateTitle();

	CDebugView* view = GetCurrentView();
	// Stays empty except for the IOP, whose modules come from its BIOS. The lambda asks for the
	// list at each call, so modules loaded later appear too, and it holds a reference, so the BIOS
	// must outlive the function list.
	CFunctionsView::ModuleListProvider modules;
	if(index == VIEW_IOP)
	{
		CIopBios& bios = m_virtualMachine.GetIopOs();
		modules = [&bios]() { return bios.GetModuleList(); };
	}
	m_functionsView->SetContext(&view->GetContext(), modules);

	if(IsWindowVisible(*view->GetDisassemblyWindow()))
	{
		view->GetDisassemblyWindow()->SetFocus();
	}
}

// With the EE view current the title reads "Tarvex! - Debugger - [ EmotionEngine ]"; without a
// view only the fixed part remains.
void CDebugger::UpdateTitle()
{
	std::wstring title = TITLE;
	if(CDebugView* view = GetCurrentView())
	{
		title += L" - [ " + Framework::MultiByteToWide(view->GetName()) + L" ]";
	}
	SetText(title.c_str());
}

// The order must be that of DebuggerLayout::VIEW_WINDOW, because callers turn an array index
// straight into that enumeration or into an index of the fixed layouts.
std::array<HWND, DebuggerLayout::VIEW_WINDOW_COUNT> CDebugger::GetViewWindows(CDebugView& view)
{
	return {*view.GetDisassemblyWindow(), *view.GetRegisterViewWindow(), *view.GetMemoryViewWindow(),
	        *view.GetCallStackWindow()};
}

void CDebugger::SaveViewLayout()
{
	CDebugView* view = GetCurrentView();
	if(!view)
	{
		return;
	}
	auto windows = GetViewWindows(*view);
	for(size_t i = 0; i < windows.size(); i++)
	{
		SerializeWindowGeometry(windows[i], static_cast<DebuggerLayout::VIEW_WINDOW>(i));
	}
}

void CDebugger::LoadViewLayout()
{
	CDebugView* view = GetCurrentView();
	if(!view)
	{
		return;
	}
	auto windows = GetViewWindows(*view);
	for(size_t i = 0; i < windows.size(); i++)
	{
		UnserializeWindowGeometry(windows[i], static_cast<DebuggerLayout::VIEW_WINDOW>(i));
	}
}

// Stores the position relative to the MDI client, the same coordinates SetWindowPos expects for a
// child, so the layout survives moving the frame.
void CDebugger::SerializeWindowGeometry(HWND window, DebuggerLayout::VIEW_WINDOW key)
{
	RECT rect = {};
	::GetWindowRect(window, &rect);
	// Both corners are mapped as two points. With the client's origin at screen (100, 150), a
	// window from (110, 170) to (410, 370) becomes (10, 20) to (310, 220), which is stored as
	// position 10, 20 and size 300 by 200.
	MapWindowPoints(HWND_DESKTOP, *GetClient(), reinterpret_cast<POINT*>(&rect), 2);
	DebuggerLayout::WINDOW_GEOMETRY geometry;
	geometry.x = rect.left;
	geometry.y = rect.top;
	geometry.width = rect.right - rect.left;
	geometry.height = rect.bottom - rect.top;
	// Reads the window's own style bit. IsWindowVisible would also ask the parents, and every
	// window would be saved as hidden when the frame is closed at that time.
	geometry.visible = (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0;
	DebuggerLayout::SaveGeometry(CAppConfig::GetInstance(), DebuggerLayout::GetWindowKey(key), geometry);
}

void CDebugger::UnserializeWindowGeometry(HWND window, DebuggerLayout::VIEW_WINDOW key)
{
	auto geometry = DebuggerLayout::LoadGeometry(CAppConfig::GetInstance(), DebuggerLayout::GetWindowKey(key));
	// Moves first and sizes in the second call; each call ignores the pair of zeros it passes.
	// Neither changes the stacking order or activates the window.
	SetWindowPos(window, nullptr, geometry.x, geometry.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
	SetWindowPos(window, nullptr, 0, 0, geometry.width, geometry.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
	ShowWindow(window, geometry.visible ? SW_SHOW : SW_HIDE);
}

// Places and shows all four windows, including those the user had hidden. The preferences are not
// touched here; they pick up the new places at the next SaveViewLayout.
void CDebugger::ApplyFixedLayout(DebuggerLayout::FIXED_LAYOUT layout)
{
	CDebugView* view = GetCurrentView();
	if(!view)
	{
		return;
	}
	const auto& rects = DebuggerLayout::GetFixedLayout(layout);
	auto windows = GetViewWindows(*view);
	for(size_t i = 0; i < windows.size(); i++)
	{
		const auto& rect = rects[i];
		SetWindowPos(windows[i], nullptr, rect.x, rect.y, rect.width, rect.height, SWP_NOZORDER);
		ShowWindow(windows[i], SW_SHOW);
	}
}

void CDebugger::Layout1024()
{
	ApplyFixedLayout(DebuggerLayout::LAYOUT_1024);
}

void CDebugger::Layout1280()
{
	ApplyFixedLayout(DebuggerLayout::LAYOUT_1280);
}

void CDebugger::Layout1600()
{
	ApplyFixedLayout(DebuggerLayout::LAYOUT_1600);
}

void CDebugger::ShowAndFocus(HWND window)
{
	ShowWindow(window, SW_SHOW);
	::SetFocus(window);
}

void CDebugger::UpdateLoggingMenu()
{
	// No logging switch exists in the machine: every item stays unchecked.
	const bool flags[LOGGING_ITEM_COUNT] = {};
	// By position, so the items' identifiers play no part. Windows toggles no check mark by
	// itself, so what is set here is what the menu shows.
	HMENU logging = GetSubMenu(GetMenu(m_hWnd), LOGGING_MENU_POSITION);
	for(unsigned int i = 0; i < LOGGING_ITEM_COUNT; i++)
	{
		CheckMenuItem(logging, i, MF_BYPOSITION | (flags[i] ? MF_CHECKED : MF_UNCHECKED));
	}
}

// The identifiers are those of the menu, so a key and its menu item end in the same OnCommand
// case. With FVIRTKEY a letter is given by its virtual-key code, which equals the upper-case
// character; a lower-case one would mean a different key.
void CDebugger::CreateAccelerators()
{
	Framework::Win32::CAcceleratorTableGenerator generator;
	generator.Insert(ID_DEBUGGER_VM_SAVESTATE, VK_F7, FVIRTKEY);
	generator.Insert(ID_DEBUGGER_VM_LOADSTATE, VK_F8, FVIRTKEY);
	generator.Insert(ID_DEBUGGER_VIEW_FUNCTIONS, 'F', FVIRTKEY | FCONTROL);
	generator.Insert(ID_DEBUGGER_VM_STEP, VK_F10, FVIRTKEY);
	generator.Insert(ID_DEBUGGER_VM_RESUME, VK_F5, FVIRTKEY);
	generator.Insert(ID_DEBUGGER_VIEW_CALLSTACK, 'A', FVIRTKEY | FCONTROL);
	generator.Insert(ID_DEBUGGER_VIEW_EEVIEW, '1', FVIRTKEY | FALT);
	generator.Insert(ID_DEBUGGER_VIEW_VU0VIEW, '2', FVIRTKEY | FALT);
	generator.Insert(ID_DEBUGGER_VIEW_VU1VIEW, '3', FVIRTKEY | FALT);
	generator.Insert(ID_DEBUGGER_VIEW_IOPVIEW, '4', FVIRTKEY | FALT);
	generator.Insert(ID_DEBUGGER_EDIT_COPY, 'C', FVIRTKEY | FCONTROL);
	generator.Insert(ID_DEBUGGER_VIEW_TESTENGINECONSOLE, 'T', FVIRTKEY | FCONTROL);
	m_accelerators = generator.Create();
}

//---------------------------------------------------------------------------
// Machine commands

void CDebugger::Beep()
{
	Framework::Win32::CUserInteraction::GetInstance().Beep(0xFFFFFFFF);
}

// A snapshot: the machine can change state right after the call, which is why AssembleJAL asks
// again once its prompts are closed.
bool CDebugger::IsMachineRunning() const
{
	return m_virtualMachine.GetStatus() == CVirtualMachine::RUNNING;
}

void CDebugger::StepCPU()
{
	if(IsMachineRunning())
	{
		Beep();
		return;
	}
	CDebugView* view = GetCurrentView();
	CDisAsmWnd* disassembly = view->GetDisassemblyWindow();
	// IsChild is true only for windows below the disassembly window. If the focus is already
	// inside, it is left alone, so repeated steps do not disturb it.
	if(!IsChild(*disassembly, ::GetFocus()))
	{
		disassembly->SetFocus();
	}
	view->Step();
}

void CDebugger::SaveState()
{
	// The machine does not make the folder; without it every save fails.
	std::error_code error;
	// This overload reports through the error code and does not throw; an existing folder is no
	// error. The result is not looked at, because a missing folder shows up as a failed save just
	// below.
	std::filesystem::create_directories(STATE_FOLDER, error);
	if(m_virtualMachine.SaveState(STATE_PATH) != 0)
	{
		printf("Debugger: Error saving state to '%s'.\r\n", STATE_PATH);
	}
}

void CDebugger::LoadState()
{
	std::error_code error;
	std::filesystem::create_directories(STATE_FOLDER, error);
	if(m_virtualMachine.LoadState(STATE_PATH) != 0)
	{
		printf("Debugger: Error loading state from '%s'.\r\n", STATE_PATH);
	}
}

void CDebugger::FindValue()
{
	// Cancelling ends quietly, while an answer that ParseHexAnswer rejects gives a beep. The
	// matches go to stdout line by line, so they appear in the console and not in a window.
	Framework::Win32::CInputBox prompt(L"Find Value in Memory", L"Enter value to find:", L"00000000");
	const wchar_t* answer = prompt.GetValue(m_hWnd);
	if(!answer)
	{
		return;
	}
	auto value = ParseHexAnswer(answer);
	if(!value)
	{
		Beep();
		return;
	}
	MemoryCommands::FindValue(m_virtualMachine.GetRam(), PS2::EE_RAM_SIZE, *value,
	                          [](const char* line) { printf("%s", line); });
}

void CDebugger::AssembleJAL()
{
	// It writes guest memory from this thread: only while nothing runs.
	if(IsMachineRunning())
	{
		Beep();
		return;
	}
	Framework::Win32::CInputBox targetPrompt(L"Assemble JAL", L"Enter jump target:", L"00000000");
	const wchar_t* targetAnswer = targetPrompt.GetValue(m_hWnd);
	if(!targetAnswer)
	{
		return;
	}
	// Copied into a string of its own, so the first answer does not depend on any prompt's buffer
	// while the second prompt is open.
	const std::wstring targetText = targetAnswer;
	Framework::Win32::CInputBox offsetPrompt(L"Assemble JAL", L"Enter address to assemble JAL to:", L"00000000");
	const wchar_t* offsetAnswer = offsetPrompt.GetValue(m_hWnd);
	if(!offsetAnswer)
	{
		return;
	}
	auto target = ParseHexAnswer(targetText);
	auto offset = ParseHexAnswer(offsetAnswer);
	// The machine may have been resumed behind the prompts.
	if(!target || !offset || IsMachineRunning() || !MemoryCommands::AssembleJal(m_virtualMachine, *target, *offset))
	{
		Beep();
	}
}

// The common gate of the five test commands. It only loads the program and sets the PC; the user
// then steps through it or resumes.
void CDebugger::StartTestProgram(DEBUGGER_TEST_PROGRAM program)
{
	// It writes guest memory and the EE's PC from this thread.
	if(IsMachineRunning())
	{
		Beep();
		return;
	}
	StartDebuggerTestProgram(program, m_virtualMachine);
}

void CDebugger::AssembleShiftTest()
{
	StartTestProgram(DEBUGGER_TEST_PROGRAM::SHIFT);
}

void CDebugger::Assemble64BitShiftTest()
{
	StartTestProgram(DEBUGGER_TEST_PROGRAM::SHIFT_64);
}

void CDebugger::AssembleSplitLoadTest()
{
	StartTestProgram(DEBUGGER_TEST_PROGRAM::SPLIT_LOAD);
}

void CDebugger::Assemble64BitAdditionTest()
{
	StartTestProgram(DEBUGGER_TEST_PROGRAM::ADDITION_64);
}

void CDebugger::AssembleSltTest()
{
	StartTestProgram(DEBUGGER_TEST_PROGRAM::SLT);
}

//---------------------------------------------------------------------------
// Slots

void CDebugger::OnFunctionDblClick(uint32_t address)
{
	// No history entry: the list asked for the address, not the user.
	if(CDisAsmWnd* disassembly = GetDisassemblyWindow())
	{
		disassembly->GetDisAsm()->SetAddress(address);
		disassembly->GetDisAsm()->Redraw();
	}
}

// The names shown in the disassembly may have changed, but not the address, so a redraw is enough.
void CDebugger::OnFunctionsStateChange()
{
	if(CDisAsmWnd* disassembly = GetDisassemblyWindow())
	{
		disassembly->GetDisAsm()->Redraw();
	}
}

// Runs on the thread that raised the signal. SendMessageW makes the window's thread do the work
// and returns when it is done, so the window's thread must not be waiting for the raising thread
// meanwhile.
void CDebugger::OnExecutableChange()
{
	SendMessageW(m_hWnd, WM_EXECUTABLE_CHANGE, 0, 0);
}

// Being synchronous matters most here: the kernel goes on unloading only after the tags have been
// saved under the executable's name.
void CDebugger::OnExecutableUnloading()
{
	SendMessageW(m_hWnd, WM_EXECUTABLE_UNLOADING, 0, 0);
}

// The tags are loaded before the disassembly is redrawn and the list refreshed, so both show the
// new names. Without an ELF the views receive null and loading symbols is disabled.
void CDebugger::OnExecutableChangeMsg()
{
	CPS2OS& os = m_virtualMachine.GetOs();
	const CELF* elf = os.GetElf();
	m_elfView->SetELF(elf);
	m_functionsView->SetELF(elf);
	m_functionsView->EnableLoadElfSymbols(elf != nullptr);
	m_virtualMachine.LoadDebugTags(os.GetExecutableName().c_str());
	if(CDisAsmWnd* disassembly = GetDisassemblyWindow())
	{
		disassembly->GetDisAsm()->Redraw();
	}
	m_functionsView->Refresh();
}

// Also called directly by the destructor. With no ELF loaded there is nothing to save, but the
// views are still cleared, so a second call does no harm.
void CDebugger::OnExecutableUnloadingMsg()
{
	CPS2OS& os = m_virtualMachine.GetOs();
	if(os.GetElf())
	{
		m_virtualMachine.SaveDebugTags(os.GetExecutableName().c_str());
	}
	m_elfView->SetELF(nullptr);
	m_functionsView->SetELF(nullptr);
	m_functionsView->EnableLoadElfSymbols(false);
}

//---------------------------------------------------------------------------
// Window handlers

long CDebugger::OnCommand(unsigned short id, unsigned short, HWND)
{
	// Commands that show a window or arrange the client return 0 at once; the others, unknown
	// identifiers included, reach the final return of 1.
	HWND client = *GetClient();
	switch(id)
	{
	case ID_DEBUGGER_VM_RESUME:
		m_virtualMachine.Resume();
		break;
	case ID_DEBUGGER_VM_SAVESTATE:
		SaveState();
		break;
	case ID_DEBUGGER_VM_LOADSTATE:
		LoadState();
		break;
	case ID_DEBUGGER_VM_STEP:
		StepCPU();
		break;
	case ID_DEBUGGER_VM_DUMPTHREADS:
		// The three dumps need a paused machine, as the kernel's tables would otherwise change
		// while being printed. In any other state they do nothing, without a beep.
		if(m_virtualMachine.GetStatus() == CVirtualMachine::PAUSED)
		{
			m_virtualMachine.GetOs().DumpThreadSchedule();
		}
		break;
	case ID_DEBUGGER_VM_DUMPINTCHANDLERS:
		if(m_virtualMachine.GetStatus() == CVirtualMachine::PAUSED)
		{
			m_virtualMachine.GetOs().DumpIntcHandlers();
		}
		break;
	case ID_DEBUGGER_VM_DUMPDMACHANDLERS:
		if(m_virtualMachine.GetStatus() == CVirtualMachine::PAUSED)
		{
			m_virtualMachine.GetOs().DumpDmacHandlers();
		}
		break;
	case ID_DEBUGGER_VM_FINDVALUE:
		FindValue();
		break;
	case ID_DEBUGGER_VM_ASSEMBLEJAL:
		AssembleJAL();
		break;
	case ID_DEBUGGER_TEST_SHIFT:
		AssembleShiftTest();
		break;
	case ID_DEBUGGER_TEST_SHIFT64:
		Assemble64BitShiftTest();
		break;
	case ID_DEBUGGER_TEST_SPLITLOAD:
		AssembleSplitLoadTest();
		break;
	case ID_DEBUGGER_TEST_ADD64:
		Assemble64BitAdditionTest();
		break;
	case ID_DEBUGGER_TEST_SLT:
		AssembleSltTest();
		break;
	case ID_DEBUGGER_VIEW_DISASSEMBLY:
		ShowAndFocus(*GetDisassemblyWindow());
		return 0;
	case ID_DEBUGGER_VIEW_MEMORY:
		ShowAndFocus(*GetMemoryViewWindow());
		return 0;
	case ID_DEBUGGER_VIEW_CALLSTACK:
		ShowAndFocus(*GetCallStackWindow());
		return 0;
	case ID_DEBUGGER_VIEW_FUNCTIONS:
		ShowAndFocus(*m_functionsView);
		return 0;
	case ID_DEBUGGER_VIEW_ELF:
		ShowAndFocus(*m_elfView);
		return 0;
	case ID_DEBUGGER_VIEW_OSEVENTS:
		ShowAndFocus(*m_osEventView);
		return 0;
	case ID_DEBUGGER_VIEW_TESTENGINECONSOLE:
		if(m_testEngineConsole && m_testEngineConsole->IsWindow())
		{
			ShowAndFocus(*m_testEngineConsole);
		}
		return 0;
	case ID_DEBUGGER_VIEW_EEVIEW:
		SetCurrentView(VIEW_EE);
		break;
	case ID_DEBUGGER_VIEW_VU0VIEW:
		SetCurrentView(VIEW_VU0);
		break;
	case ID_DEBUGGER_VIEW_VU1VIEW:
		SetCurrentView(VIEW_VU1);
		break;
	case ID_DEBUGGER_VIEW_IOPVIEW:
		SetCurrentView(VIEW_IOP);
		break;
	case ID_DEBUGGER_LOGGING_GIF:
	case ID_DEBUGGER_LOGGING_DMAC:
	case ID_DEBUGGER_LOGGING_IPU:
	case ID_DEBUGGER_LOGGING_OS:
	case ID_DEBUGGER_LOGGING_OSRECORDING:
	case ID_DEBUGGER_LOGGING_SIF:
	case ID_DEBUGGER_LOGGING_IOP:
		// Sets all the marks again instead of toggling the chosen one, so choosing an item leaves
		// it unchecked.
		UpdateLoggingMenu();
		break;
	case ID_DEBUGGER_WINDOW_CASCADE:
		SendMessageW(client, WM_MDICASCADE, 0, 0);
		return 0;
	case ID_DEBUGGER_WINDOW_TILEHORIZONTAL:
		SendMessageW(client, WM_MDITILE, MDITILE_HORIZONTAL, 0);
		return 0;
	case ID_DEBUGGER_WINDOW_TILEVERTICAL:
		SendMessageW(client, WM_MDITILE, MDITILE_VERTICAL, 0);
		return 0;
	case ID_DEBUGGER_WINDOW_LAYOUT1024:
		Layout1024();
		return 0;
	case ID_DEBUGGER_WINDOW_LAYOUT1280:
		Layout1280();
		return 0;
	case ID_DEBUGGER_WINDOW_LAYOUT1600:
		Layout1600();
		return 0;
	case ID_DEBUGGER_EDIT_COPY:
		// Null when no MDI child is active. The active window decides what copying means; the
		// frame only passes the request on.
		if(HWND active = reinterpret_cast<HWND>(SendMessageW(client, WM_MDIGETACTIVE, 0, 0)))
		{
			SendMessageW(active, WM_COPY, 0, 0);
		}
		break;
	}
	return 1;
}

long CDebugger::OnSysCommand(unsigned int command, LPARAM)
{
	return HideOnClose(m_hWnd, command);
}

// Runs on the window's thread while the sender waits in SendMessageW; returning lets the sender
// continue. The two messages end here and are not passed to the base class.
LRESULT CDebugger::OnDefaultMessage(UINT message, WPARAM wparam, LPARAM lparam)
{
	switch(message)
	{
	case WM_EXECUTABLE_UNLOADING:
		OnExecutableUnloadingMsg();
		return 0;
	case WM_EXECUTABLE_CHANGE:
		OnExecutableChangeMsg();
		return 0;
	}
	return CMDIFrame::OnDefaultMessage(message, wparam, lparam);
}
