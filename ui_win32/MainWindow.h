#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <boost/signals2/connection.hpp>
#include "framework/win32/StatusBar.h"
#include "framework/win32/Window.h"
#include "ui_win32/OutputWnd.h"

class CDebugger;
class CPS2VM;
class CSettingsDialogProvider;

// The program's main window: the shell around the machine, with the output
// window the GS handler draws into, the status bar, the menu and the
// accelerators. It builds the GS and pad handlers and acts on the command
// line.
class CMainWindow : public Framework::Win32::CWindow
{
public:
	// The remembered way the running executable was opened; Reset repeats it.
	class COpenCommand
	{
	public:
		virtual ~COpenCommand() = default;
		virtual void Execute(CMainWindow& mainWindow) = 0;
	};

	class CLoadElfOpenCommand : public COpenCommand
	{
	public:
		explicit CLoadElfOpenCommand(const std::string& path);
		void Execute(CMainWindow& mainWindow) override;

	private:
		std::string m_path;
	};

	class CBootCdRomOpenCommand : public COpenCommand
	{
	public:
		void Execute(CMainWindow& mainWindow) override;
	};

	enum
	{
		STATE_SLOT_COUNT = 10,
		MAX_FRAMESKIP = 10,
		FPS_TIMER_ID = 0,
		FPS_TIMER_PERIOD = 1000,
	};

	// commandLine: the raw argument text (UTF-8), taken whole as one path.
	CMainWindow(CPS2VM& virtualMachine, const char* commandLine);
	~CMainWindow() override;

	// The message loop; returns once the window is gone.
	int Loop();

	// Both leave the machine paused on failure and show why.
	void LoadElf(const char* path);
	void BootCdrom();

	void SetStatusText(const char* format, ...);
	void RefreshMenuAndTitle();
	void FitToOutputWindow();

	// "Tarvex! v0.26 - " and the build date.
	static std::wstring FormatVersionText();
	// "./states/" + the executable's name made safe + ".st<slot>.zip".
	static std::string BuildStateFilePath(const std::string& executableName, unsigned int slot);

	unsigned int GetCurrentStateSlot() const;
	COutputWnd& GetOutputWindow();
	Framework::Win32::CStatusBar& GetStatusBar();
	HACCEL GetAcceleratorTable() const;
	CDebugger& GetDebugger();

protected:
	long OnCommand(unsigned short id, unsigned short notifyCode, HWND control) override;
	long OnActivateApp(bool active, unsigned long threadId) override;
	long OnTimer() override;

private:
	void OpenElf();
	void BootDiskImage();
	void PauseResume();
	void TogglePauseWhenFocusLost();
	void ChangeFrameSkip(bool down);
	void SaveStateSlot();
	void LoadStateSlot();
	void RunStateSlotCommand(bool save);
	// The system's file chooser over this window; false when cancelled.
	bool ChooseFile(const wchar_t* filter, std::string& path);
	// The memory-card manager, with the machine paused while it is up.
	void ShowMcManager();
	void ShowSettingsDialog(CSettingsDialogProvider* provider);
	void ShowVfsManager();
	void RunWhilePaused(const std::function<void()>& showWindow);
	void ShowSysInfo();
	void ShowAbout();
	void ShowDebugger();
	void Reset();

	void CreateStateSlotMenu();
	void CreateAccelerators();
	void InsertDebugMenu();
	void ShowException(const std::exception& exception);
	void RedrawMainWindow();

	void HandleOutputWndSizeChange();
	void CountFrame();
	void HandleExecutableChange();

	CPS2VM& m_virtualMachine;
	std::unique_ptr<Framework::Win32::CStatusBar> m_statusBar;
	std::unique_ptr<COutputWnd> m_outputWnd;
	// Hidden until the Debug menu shows it; deleted before the machine.
	std::unique_ptr<CDebugger> m_debugger;
	HACCEL m_accelerators = nullptr;
	HMENU m_slotMenu = nullptr;

	// Counted on the emulation thread, read and cleared by the timer.
	std::atomic<uint32_t> m_frames;
	unsigned int m_stateSlot = 0;
	bool m_pauseFocusLost = true;
	bool m_deactivatePause = false;

	std::shared_ptr<COpenCommand> m_lastOpenCommand;

	boost::signals2::scoped_connection m_outputSizeConnection;
	boost::signals2::scoped_connection m_newFrameConnection;
	boost::signals2::scoped_connection m_executableChangeConnection;
};
