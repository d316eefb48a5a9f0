/*
 * Runs the emulator's main window: it sets up the machine's video and pad handlers, pumps messages
 * and turns commands into operations on the machine. Its menu items and accelerators both arrive
 * in OnCommand. Booting goes through LoadElf or BootCdrom, each of which on success leaves an open
 * command behind for Reset to repeat. The settings and manager dialogs pause a running machine and
 * resume it afterwards. The constructor's order matters, since later steps use the menu, status
 * bar and output window made earlier; the destructor takes the handlers down before the output
 * window.
 */
#include "ui_win32/MainWindow.h"
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <stdexcept>
#include <commctrl.h>
#include "framework/PathUtils.h"
#include "framework/StringConversion.h"
#include "framework/win32/AcceleratorTableGenerator.h"
#include "framework/win32/OpenFileDialog.h"
#include "framework/win32/SettingsDialogProvider.h"
#include "framework/win32/UserInteraction.h"
#include "gs/GSH_OpenGLWin32.h"
#include "ps2/AppConfig.h"
#include "ps2/PS2VM.h"
#include "ps2/PS2VM_Preferences.h"
#include "ps2/os/PS2OS.h"
#include "ui_win32/AboutWnd.h"
#include "ui_win32/McManagerWnd.h"
#include "ui_win32/PH_DirectInput.h"
#include "ui_win32/RendererSettingsWnd.h"
#include "ui_win32/SysInfoWnd.h"
#include "ui_win32/VFSManagerWnd.h"
#include "ui_win32/VersionInfo.h"
#include "ui_win32/debugger/Debugger.h"
#include "ui_win32/resource.h"

#define CLSNAME L"MainWindow"
#define APP_NAME L"Tarvex!"
#define APP_VERSION L"0.26"
#define PREF_UI_PAUSEWHENFOCUSLOST "ui.pausewhenfocuslost"

namespace
{
	// No sizing border and no maximize box: the window's size follows the output window.
	// FitToOutputWindow passes the same style to AdjustWindowRect, so the two must stay equal.
	const DWORD MAIN_WINDOW_STYLE = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
	const bool PAUSEWHENFOCUSLOST_DEFAULT = true;
	const unsigned int TEXT_BUFFER_SIZE = 256;

	// Win32 text buffers of 256 characters hold 255 and the terminator.
	std::wstring Truncate(std::wstring text)
	{
		if(text.size() >= TEXT_BUFFER_SIZE)
		{
			text.resize(TEXT_BUFFER_SIZE - 1);
		}
		return text;
	}
}

//---------------------------------------------------------------------------
// Open commands

CMainWindow::CLoadElfOpenCommand::CLoadElfOpenCommand(const std::string& path)
    : m_path(path)
{
}

void CMainWindow::CLoadElfOpenCommand::Execute(CMainWindow& mainWindow)
{
	mainWindow.LoadElf(m_path.c_str());
}

void CMainWindow::CBootCdRomOpenCommand::Execute(CMainWindow& mainWindow)
{
	mainWindow.BootCdrom();
}

//---------------------------------------------------------------------------
// Life cycle

CMainWindow::CMainWindow(CPS2VM& virtualMachine, const char* commandLine)
    : m_virtualMachine(virtualMachine)
    , m_frames(0)
{
	CAppConfig::GetInstance().DeclareBooleanPreference(PREF_UI_PAUSEWHENFOCUSLOST, PAUSEWHENFOCUSLOST_DEFAULT);

	// A class name can be registered only once per process, so a second window has to reuse the
	// first one's class.
	if(!DoesWindowClassExist(CLSNAME))
	{
		WNDCLASSEXW windowClass;
		FillWindowClass(windowClass, CLSNAME);
		windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
		RegisterClassExW(&windowClass);
	}
	// Size and title are provisional: FitToOutputWindow and RefreshMenuAndTitle set the real ones.
	// Without WS_VISIBLE the window stays hidden until the Show at the end.
	Create(0, CLSNAME, L"", MAIN_WINDOW_STYLE, Framework::Win32::CRect(0, 0, 640, 480), nullptr);
	if(!m_hWnd)
	{
		throw std::runtime_error("Couldn't create the main window.");
	}

	CDebugger::InitializeConsole();
	m_virtualMachine.Initialize();

	HINSTANCE instance = GetModuleHandleW(nullptr);
	HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_MAIN));
	SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
	SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
	SetMenu(m_hWnd, LoadMenuW(instance, MAKEINTRESOURCEW(IDR_MAINMENU)));

	m_debugger = std::make_unique<CDebugger>(m_virtualMachine);
	// Needs the menu bar attached just above, because it inserts into whatever GetMenu returns.
	InsertDebugMenu();

	const std::wstring versionText = FormatVersionText();
	m_outputWnd = std::make_unique<COutputWnd>(m_hWnd);
	m_statusBar = std::make_unique<Framework::Win32::CStatusBar>(m_hWnd);
	m_statusBar->UpdateParts();
	SendMessageW(*m_statusBar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(versionText.c_str()));
	SendMessageW(*m_statusBar, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(L"0 fps"));

	// Connected only once the status bar exists, since the handler adds the bar's height to the
	// output's, and before the renderer is created, so that a resize during its setup is already
	// followed.
	m_outputSizeConnection = m_outputWnd->OnSizeChange.connect([this]() { HandleOutputWndSizeChange(); });

	// The renderer offers this window as its settings dialog.
	CGSH_OpenGLWin32::SetSettingsDialogFactory([](HWND parent, CGSH_OpenGL& handler)
	                                           { return std::make_unique<CRendererSettingsWnd>(parent, handler); });
	// The factory gets a bare pointer to the output window, which must therefore outlive the
	// handler; the destructor keeps that order.
	m_virtualMachine.CreateGSHandler(
	    CGSH_OpenGLWin32::GetFactoryFunction(m_outputWnd.get(), CAppConfig::GetInstance()));
	try
	{
		m_virtualMachine.CreatePadHandler(CPH_DirectInput::GetFactoryFunction(m_hWnd));
	}
	catch(const std::exception& exception)
	{
		// The machine still runs without a pad; say why there is none.
		ShowException(exception);
	}

	// The counter, slot and focus flag start at their member defaults. The
	// file may have given the setting another type, which the store keeps:
	// then it is not ours to read.
	auto pauseFocusLost = CAppConfig::GetInstance().FindBooleanPreference(PREF_UI_PAUSEWHENFOCUSLOST);
	m_pauseFocusLost = pauseFocusLost ? pauseFocusLost->GetValue() : PAUSEWHENFOCUSLOST_DEFAULT;

	if(CGSHandler* gs = m_virtualMachine.GetGSHandler())
	{
		m_newFrameConnection = gs->OnNewFrame.connect([this]() { CountFrame(); });
	}
	SetTimer(m_hWnd, FPS_TIMER_ID, FPS_TIMER_PERIOD, nullptr);
	m_executableChangeConnection =
	    m_virtualMachine.GetOs().OnExecutableChange.connect([this]() { HandleExecutableChange(); });

	CreateStateSlotMenu();
	CreateAccelerators();

	const std::string arguments = commandLine ? commandLine : "";
	// The switch is looked for anywhere in the command line. Any other text that isn't empty is
	// passed on whole, as a single path.
	if(arguments.find("-cdrom0") != std::string::npos)
	{
		BootCdrom();
	}
	else if(!arguments.empty())
	{
		LoadElf(arguments.c_str());
	}

	// Needed even when nothing was booted: the title is still empty then, and the menu items that
	// depend on an executable haven't been greyed.
	RefreshMenuAndTitle();
	Show(SW_SHOW);
}

CMainWindow::~CMainWindow()
{
	// The machine is stopped first, so that it isn't running while its handlers are taken away.
	// The frame signal is cut before the handler that raises it goes, and the output window is
	// released only after the renderer that was given its pointer.
	m_virtualMachine.Pause();
	m_virtualMachine.DestroyPadHandler();
	m_newFrameConnection.disconnect();
	m_virtualMachine.DestroyGSHandler();
	// It saves the executable's tags and its layout on the way out.
	m_debugger.reset();
	m_outputSizeConnection.disconnect();
	m_outputWnd.reset();
	m_statusBar.reset();
	if(m_accelerators)
	{
		DestroyAcceleratorTable(m_accelerators);
		m_accelerators = nullptr;
	}
	// Comes after the debugger's release, because the debugger was built on this machine and still
	// does its saving while being destroyed.
	m_virtualMachine.Destroy();
	m_lastOpenCommand.reset();
	m_executableChangeConnection.disconnect();
}

int CMainWindow::Loop()
{
	while(IsWindow())
	{
		MSG message;
		// Zero means WM_QUIT and -1 a failed call; neither leaves a message worth dispatching, so
		// both end the loop.
		if(GetMessageW(&message, nullptr, 0, 0) <= 0)
		{
			break;
		}
		bool translated = false;
		// The active window picks the accelerator table, so the same key can mean one thing here
		// and another in the debugger. With any other window active no accelerator is tried.
		HWND active = GetActiveWindow();
		if(active == m_hWnd)
		{
			translated = TranslateAcceleratorW(m_hWnd, m_accelerators, &message) != 0;
		}
		else if(m_debugger && active == *m_debugger)
		{
			translated = TranslateAcceleratorW(*m_debugger, m_debugger->GetAccelerators(), &message) != 0;
		}
		// A translated key has already been sent as a command; dispatching it as well would
		// deliver the keystroke a second time.
		if(!translated)
		{
			TranslateMessage(&message);
			DispatchMessageW(&message);
		}
	}
	return 0;
}

//---------------------------------------------------------------------------
// Open operations

void CMainWindow::LoadElf(const char* path)
{
	// Our own copy: the path may belong to the open command replaced below.
	const std::string elfPath = path ? path : "";
	try
	{
		m_virtualMachine.Reset();
		m_virtualMachine.GetOs().BootFromFile(elfPath.c_str());
		// Reached only when the boot didn't throw, so after a failure Reset still repeats the last
		// open that worked.
		m_lastOpenCommand = std::make_shared<CLoadElfOpenCommand>(elfPath);
		SetStatusText("Loaded executable '%s'.", m_virtualMachine.GetOs().GetExecutableName().c_str());
	}
	catch(const std::exception& exception)
	{
		ShowException(exception);
	}
}

void CMainWindow::BootCdrom()
{
	try
	{
		m_virtualMachine.Reset();
		m_virtualMachine.GetOs().BootFromCdrom();
		m_virtualMachine.Resume();
		m_lastOpenCommand = std::make_shared<CBootCdRomOpenCommand>();
		SetStatusText("Loaded executable '%s' from cdrom0.", m_virtualMachine.GetOs().GetExecutableName().c_str());
	}
	catch(const std::exception& exception)
	{
		ShowException(exception);
	}
}

// Resets by opening again whatever was opened last, file or disc, with the same error handling.
// Before the first successful open it does nothing.
void CMainWindow::Reset()
{
	// Held here: executing it replaces the member.
	std::shared_ptr<COpenCommand> command = m_lastOpenCommand;
	if(command)
	{
		command->Execute(*this);
	}
}

// Returns false and leaves path untouched when the dialog gives no file. The filter is a list of
// label and pattern pairs, each string ended by a null; the literal's own terminator after the
// last \0 supplies the double null that closes the list.
bool CMainWindow::ChooseFile(const wchar_t* filter, std::string& path)
{
	Framework::Win32::COpenFileDialog dialog;
	dialog.m_OFN.lpstrFilter = filter;
	Enable(false);
	const int result = dialog.ShowOpenDialog(m_hWnd);
	Enable(true);
	SetFocus();
	if(result == 0)
	{
		return false;
	}
	path = Framework::WideToMultiByte(dialog.m_sFile);
	return true;
}

void CMainWindow::OpenElf()
{
	std::string path;
	if(ChooseFile(L"ELF Executable Files (*.elf)\0*.elf\0All files (*.*)\0*.*\0", path))
	{
		LoadElf(path.c_str());
	}
}

void CMainWindow::BootDiskImage()
{
	std::string path;
	if(!ChooseFile(L"All supported types\0*.iso;*.bin;*.isz\0"
	               L"ISO9660 Disk Images (*.iso; *.bin)\0*.iso;*.bin\0"
	               L"UltraISO Compressed Disk Images (*.isz)\0*.isz\0"
	               L"All files (*.*)\0*.*\0",
	               path))
	{
		return;
	}
	// BootCdrom takes no path, so the chosen image has to be in the preference before it is
	// called. Declaring it first lets the lookup find it even if nothing has stored a path yet.
	CAppConfig::GetInstance().DeclareStringPreference(PREF_PS2_CDROM0_PATH, "");
	// One of another type, from the file, stays as it is.
	if(auto preference = CAppConfig::GetInstance().FindStringPreference(PREF_PS2_CDROM0_PATH))
	{
		preference->SetValue(path.c_str());
	}
	BootCdrom();
}

void CMainWindow::ShowException(const std::exception& exception)
{
	Framework::Win32::CUserInteraction::GetInstance().ShowMessageBox(
	    m_hWnd, Framework::MultiByteToWide(exception.what()), nullptr, MB_ICONERROR);
}

//---------------------------------------------------------------------------
// Machine commands

void CMainWindow::PauseResume()
{
	// Every state other than RUNNING leads to a resume. Since this is a toggle, callers that want
	// one particular direction must check the status or remember what they did.
	if(m_virtualMachine.GetStatus() == CVirtualMachine::RUNNING)
	{
		m_virtualMachine.Pause();
		SetStatusText("Virtual Machine paused.");
	}
	else
	{
		m_virtualMachine.Resume();
		SetStatusText("Virtual Machine resumed.");
	}
}

void CMainWindow::TogglePauseWhenFocusLost()
{
	m_pauseFocusLost = !m_pauseFocusLost;
	if(m_pauseFocusLost)
	{
		// OnActivateApp ignores activations while the option is off, so a mark could be left from
		// earlier. Kept, it would make the next activation resume a machine the user had paused by
		// hand.
		m_deactivatePause = false;
	}
	// One of another type, from the file, stays as it is; the flag still
	// changes for this session.
	if(auto preference = CAppConfig::GetInstance().FindBooleanPreference(PREF_UI_PAUSEWHENFOCUSLOST))
	{
		preference->SetValue(m_pauseFocusLost);
	}
	RefreshMenuAndTitle();
}

void CMainWindow::ChangeFrameSkip(bool down)
{
	auto& config = CAppConfig::GetInstance();
	config.DeclareIntegerPreference(PREF_PS2_FRAMESKIP, 0);
	auto preference = config.FindIntegerPreference(PREF_PS2_FRAMESKIP);
	int frameSkip = preference ? preference->GetValue() : 0;
	frameSkip += down ? -1 : 1;
	// Stepping down from 0 gives -1, which becomes 0 again; stepping up from MAX_FRAMESKIP stays
	// there. A stored value outside the range is pulled back in by the same step.
	frameSkip = std::clamp(frameSkip, 0, static_cast<int>(MAX_FRAMESKIP));
	m_virtualMachine.SetFrameSkip(frameSkip);
	if(preference)
	{
		preference->SetValue(frameSkip);
	}
	SetStatusText("Frame skip set to %i.", frameSkip);
}

// Saving and loading both build their path here, so they agree on the file. If MakeSafeFileName
// leaves "GAME.ELF" as it is, slot 3 gives "./states/GAME.ELF.st3.zip", relative to the working
// directory.
std::string CMainWindow::BuildStateFilePath(const std::string& executableName, unsigned int slot)
{
	return "./states/" + Framework::MakeSafeFileName(executableName) + ".st" + std::to_string(slot) + ".zip";
}

void CMainWindow::SaveStateSlot()
{
	RunStateSlotCommand(true);
}

void CMainWindow::LoadStateSlot()
{
	RunStateSlotCommand(false);
}

void CMainWindow::RunStateSlotCommand(bool save)
{
	CPS2OS& os = m_virtualMachine.GetOs();
	// The file is named after the executable, so without one there is nothing to save or load
	// under.
	if(!os.GetElf())
	{
		return;
	}
	const std::string path = BuildStateFilePath(os.GetExecutableName(), m_stateSlot);
	if(save)
	{
		const bool saved = m_virtualMachine.SaveState(path.c_str()) == 0;
		SetStatusText(saved ? "Saved state to slot %i." : "Error saving state to slot %i.", m_stateSlot);
	}
	else
	{
		const bool loaded = m_virtualMachine.LoadState(path.c_str()) == 0;
		SetStatusText(loaded ? "Loaded state from slot %i." : "Error loading state from slot %i.", m_stateSlot);
	}
}

void CMainWindow::ShowSettingsDialog(CSettingsDialogProvider* provider)
{
	// Null when there is no handler, or when the handler offers no settings: the dynamic_cast in
	// OnCommand gives null for both.
	if(!provider)
	{
		return;
	}
	// Remembered because PauseResume toggles: a machine that was already paused must neither be
	// started now nor be resumed after the dialog.
	const bool paused = m_virtualMachine.GetStatus() == CVirtualMachine::RUNNING;
	if(paused)
	{
		PauseResume();
	}
	CSettingsDialogProvider::RunSettingsDialog(provider, m_hWnd);
	RedrawMainWindow();
	if(paused)
	{
		PauseResume();
	}
}

void CMainWindow::ShowVfsManager()
{
	RunWhilePaused(
	    [this]()
	    {
		    CVFSManagerWnd manager(m_hWnd);
		    manager.DoModal();
	    });
}

void CMainWindow::ShowMcManager()
{
	RunWhilePaused(
	    [this]()
	    {
		    CMcManagerWnd manager(m_hWnd, CAppConfig::GetInstance());
		    manager.DoModal();
	    });
}

// A modal window that changes what the machine reads: the machine waits
// behind it and runs on afterwards if it was running.
void CMainWindow::RunWhilePaused(const std::function<void()>& showWindow)
{
	const bool paused = m_virtualMachine.GetStatus() == CVirtualMachine::RUNNING;
	if(paused)
	{
		PauseResume();
	}
	// The manager window is a local of the callback and is gone when it returns, so the redraw
	// covers the area it uncovered and the machine resumes only after the window's cleanup.
	showWindow();
	RedrawMainWindow();
	if(paused)
	{
		PauseResume();
	}
}

void CMainWindow::ShowSysInfo()
{
	// The machine keeps running behind the information windows.
	{
		CSysInfoWnd window(m_hWnd);
		window.DoModal();
	}
	RedrawMainWindow();
}

void CMainWindow::ShowAbout()
{
	{
		// The enclosing block destroys the window before the main window is redrawn.
		CAboutWnd window(m_hWnd);
		window.DoModal();
	}
	RedrawMainWindow();
}

void CMainWindow::ShowDebugger()
{
	m_debugger->Show(SW_SHOWMAXIMIZED);
	SetForegroundWindow(*m_debugger);
}

void CMainWindow::RedrawMainWindow()
{
	// RDW_UPDATENOW repaints before the call returns, instead of leaving it to a later WM_PAINT.
	// The null rectangle and region mean the whole client area.
	RedrawWindow(m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
}

//---------------------------------------------------------------------------
// Window handlers

long CMainWindow::OnCommand(unsigned short id, unsigned short, HWND)
{
	// The slot items have consecutive ids, given out by CreateStateSlotMenu:
	// ID_MAIN_VM_STATESLOT_0 + 3 selects slot 3. No other command may use an id in this range, as
	// it would never reach the switch.
	if(id >= ID_MAIN_VM_STATESLOT_0 && id < ID_MAIN_VM_STATESLOT_0 + STATE_SLOT_COUNT)
	{
		m_stateSlot = (id - ID_MAIN_VM_STATESLOT_0) % STATE_SLOT_COUNT;
		RefreshMenuAndTitle();
		return 1;
	}
	switch(id)
	{
	case ID_MAIN_FILE_BOOTDISKIMAGE:
		BootDiskImage();
		break;
	case ID_MAIN_FILE_BOOTCDROM:
		BootCdrom();
		break;
	case ID_MAIN_FILE_LOADELF:
		OpenElf();
		break;
	case ID_MAIN_FILE_EXIT:
		// Ends the program indirectly: Loop sees that the window is gone and returns. The machine
		// and the debugger live on until the destructor.
		DestroyWindow(m_hWnd);
		break;
	case ID_MAIN_VM_PAUSE:
		PauseResume();
		break;
	case ID_MAIN_VM_RESET:
		Reset();
		break;
	case ID_MAIN_VM_PAUSEFOCUS:
		TogglePauseWhenFocusLost();
		break;
	case ID_MAIN_VM_FRAMESKIP_DECREMENT:
		ChangeFrameSkip(true);
		break;
	case ID_MAIN_VM_FRAMESKIP_INCREMENT:
		ChangeFrameSkip(false);
		break;
	case ID_MAIN_VM_SAVESTATE:
		SaveStateSlot();
		break;
	case ID_MAIN_VM_LOADSTATE:
		LoadStateSlot();
		break;
	case ID_MAIN_OPTIONS_RENDERER:
		ShowSettingsDialog(dynamic_cast<CSettingsDialogProvider*>(m_virtualMachine.GetGSHandler()));
		break;
	case ID_MAIN_OPTIONS_CONTROLLER:
		ShowSettingsDialog(dynamic_cast<CSettingsDialogProvider*>(m_virtualMachine.GetPadHandler()));
		break;
	case ID_MAIN_OPTIONS_VFSMANAGER:
		ShowVfsManager();
		break;
	case ID_MAIN_HELP_SYSINFO:
		ShowSysInfo();
		break;
	case ID_MAIN_HELP_ABOUT:
		ShowAbout();
		break;
	case ID_MAIN_OPTIONS_MCMANAGER:
		ShowMcManager();
		break;
	case ID_MAIN_DEBUG_SHOW:
		ShowDebugger();
		break;
	}
	return 1;
}

long CMainWindow::OnActivateApp(bool active, unsigned long)
{
	if(!m_pauseFocusLost)
	{
		return 0;
	}
	if(!active)
	{
		// Only a pause made here sets the mark, so a machine the user paused stays paused on
		// return. Without the status check the toggle would start a paused machine when the
		// application loses focus.
		if(m_virtualMachine.GetStatus() == CVirtualMachine::RUNNING)
		{
			PauseResume();
			m_deactivatePause = true;
		}
	}
	else if(m_deactivatePause)
	{
		PauseResume();
		m_deactivatePause = false;
	}
	return 0;
}

long CMainWindow::OnTimer()
{
	// Reading and zeroing in one atomic step loses no frame: one that arrives meanwhile counts for
	// the next tick. The number isn't scaled, so it is a rate per second only while
	// FPS_TIMER_PERIOD is one second.
	const uint32_t frames = m_frames.exchange(0);
	const std::wstring text = std::to_wstring(frames) + L" fps";
	SendMessageW(*m_statusBar, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(text.c_str()));
	return 0;
}

//---------------------------------------------------------------------------
// Menu, title, status and size

void CMainWindow::InsertDebugMenu()
{
	HMENU debugMenu = CreatePopupMenu();
	AppendMenuW(debugMenu, MF_STRING, ID_MAIN_DEBUG_SHOW, L"Show Debugger");
	// Inserted before the item at position 3, which leaves position 1 alone: the code below finds
	// the machine menu by that index. A new menu placed ahead of it would break those lookups.
	InsertMenuW(GetMenu(m_hWnd), 3, MF_BYPOSITION | MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(debugMenu),
	            L"Debug");
	DrawMenuBar(m_hWnd);
}

void CMainWindow::CreateStateSlotMenu()
{
	HMENU slotMenu = CreatePopupMenu();
	for(unsigned int i = 0; i < STATE_SLOT_COUNT; i++)
	{
		const std::wstring text = L"Slot " + std::to_wstring(i);
		AppendMenuW(slotMenu, MF_STRING, ID_MAIN_VM_STATESLOT_0 + i, text.c_str());
	}
	MENUITEMINFOW info = {};
	info.cbSize = sizeof(info);
	info.fMask = MIIM_SUBMENU;
	info.hSubMenu = slotMenu;
	// FALSE makes the lookup go by command id, not position. Once attached, the popup belongs to
	// the menu bar and is destroyed with it; m_slotMenu is kept only for setting the check marks.
	SetMenuItemInfoW(GetSubMenu(GetMenu(m_hWnd), 1), ID_MAIN_VM_STATESLOT, FALSE, &info);
	m_slotMenu = slotMenu;
}

void CMainWindow::CreateAccelerators()
{
	Framework::Win32::CAcceleratorTableGenerator generator;
	generator.Insert(ID_MAIN_VM_PAUSE, VK_F5, FVIRTKEY);
	generator.Insert(ID_MAIN_FILE_LOADELF, 'O', FVIRTKEY | FCONTROL);
	generator.Insert(ID_MAIN_VM_SAVESTATE, VK_F7, FVIRTKEY);
	generator.Insert(ID_MAIN_VM_LOADSTATE, VK_F8, FVIRTKEY);
	// VK_SUBTRACT and VK_ADD are the numeric keypad's keys, not the ones in the main block.
	generator.Insert(ID_MAIN_VM_FRAMESKIP_DECREMENT, VK_SUBTRACT, FVIRTKEY);
	generator.Insert(ID_MAIN_VM_FRAMESKIP_INCREMENT, VK_ADD, FVIRTKEY);
	m_accelerators = generator.Create();
}

// Brings the menu and title in line with the current state. Call it after changing the slot or the
// focus option; a change of executable calls it through HandleExecutableChange.
void CMainWindow::RefreshMenuAndTitle()
{
	CPS2OS& os = m_virtualMachine.GetOs();
	HMENU menu = GetMenu(m_hWnd);
	if(menu)
	{
		HMENU machineMenu = GetSubMenu(menu, 1);
		const UINT enabled = os.GetElf() ? MF_ENABLED : MF_GRAYED;
		for(UINT id : {ID_MAIN_VM_PAUSE, ID_MAIN_VM_RESET, ID_MAIN_VM_SAVESTATE, ID_MAIN_VM_LOADSTATE})
		{
			EnableMenuItem(machineMenu, id, MF_BYCOMMAND | enabled);
		}
		CheckMenuItem(machineMenu, ID_MAIN_VM_PAUSEFOCUS,
		              MF_BYCOMMAND | (m_pauseFocusLost ? MF_CHECKED : MF_UNCHECKED));
	}
	if(m_slotMenu)
	{
		for(unsigned int i = 0; i < STATE_SLOT_COUNT; i++)
		{
			// Each slot is set or cleared explicitly, since checking one item doesn't uncheck the
			// previous one.
			CheckMenuItem(m_slotMenu, ID_MAIN_VM_STATESLOT_0 + i,
			              MF_BYCOMMAND | (i == m_stateSlot ? MF_CHECKED : MF_UNCHECKED));
		}
	}
	const std::string& name = os.GetExecutableName();
	std::wstring title = APP_NAME;
	if(!name.empty())
	{
		title += L" - [ " + Framework::MultiByteToWide(name) + L" ]";
	}
	SetText(Truncate(title).c_str());
}

void CMainWindow::SetStatusText(const char* format, ...)
{
	char text[TEXT_BUFFER_SIZE];
	va_list arguments;
	va_start(arguments, format);
	// Longer text is cut to 255 characters and still terminated. The arguments aren't type
	// checked, so strings must be passed as c_str().
	vsnprintf(text, sizeof(text), format, arguments);
	va_end(arguments);
	const std::wstring wideText = Framework::MultiByteToWide(text);
	SendMessageW(*m_statusBar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(wideText.c_str()));
}

std::wstring CMainWindow::FormatVersionText()
{
	return Truncate(std::wstring(APP_NAME) + L" v" + APP_VERSION + L" - " +
	                Framework::MultiByteToWide(CVersionInfo::GetBuildDate()));
}

void CMainWindow::FitToOutputWindow()
{
	const Framework::Win32::CRect outputRect = m_outputWnd->GetClientRect();
	const int clientWidth = outputRect.Width();
	// The status bar lies inside the client area, so its height is added: a 640x448 output with a
	// 20 pixel bar needs a 640x468 client area.
	const int clientHeight = outputRect.Height() + static_cast<int>(m_statusBar->GetHeight());

	RECT rect = {0, 0, clientWidth, clientHeight};
	AdjustWindowRect(&rect, MAIN_WINDOW_STYLE, TRUE);
	SetWindowPos(m_hWnd, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top, SWP_NOMOVE | SWP_NOZORDER);

	// A narrow window wraps its menu bar onto more lines than AdjustWindowRect
	// assumes: make up the difference once.
	RECT client = {};
	::GetClientRect(m_hWnd, &client);
	// Measured after the first resize. If a second menu line takes 20 of 468 pixels, the client
	// area is 448 high and missingHeight is 20, which the second call adds. A client area that
	// came out too large gives a negative difference and shrinks the window.
	const int missingWidth = clientWidth - (client.right - client.left);
	const int missingHeight = clientHeight - (client.bottom - client.top);
	if(missingWidth != 0 || missingHeight != 0)
	{
		SetWindowPos(m_hWnd, nullptr, 0, 0, rect.right - rect.left + missingWidth,
		             rect.bottom - rect.top + missingHeight, SWP_NOMOVE | SWP_NOZORDER);
	}

	// A status bar places itself along its parent's bottom edge when it gets WM_SIZE. The parts
	// are laid out after that, from its new width.
	SendMessageW(*m_statusBar, WM_SIZE, SIZE_RESTORED, 0);
	m_statusBar->UpdateParts();
	Center();
}

//---------------------------------------------------------------------------
// Slots and accessors

void CMainWindow::HandleOutputWndSizeChange()
{
	FitToOutputWindow();
}

void CMainWindow::CountFrame()
{
	// Touches nothing but the atomic counter, so it may run on another thread than OnTimer.
	m_frames.fetch_add(1);
}

void CMainWindow::HandleExecutableChange()
{
	RefreshMenuAndTitle();
}

unsigned int CMainWindow::GetCurrentStateSlot() const
{
	return m_stateSlot;
}

COutputWnd& CMainWindow::GetOutputWindow()
{
	// Valid from its creation in the constructor until the destructor releases it; the references
	// returned below have the same limit.
	return *m_outputWnd;
}

Framework::Win32::CStatusBar& CMainWindow::GetStatusBar()
{
	return *m_statusBar;
}

HACCEL CMainWindow::GetAcceleratorTable() const
{
	// The window keeps ownership and destroys the table in its destructor, so callers must not.
	return m_accelerators;
}

CDebugger& CMainWindow::GetDebugger()
{
	return *m_debugger;
}
