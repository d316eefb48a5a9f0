#pragma once

#include <windows.h>
#include <memory>
#include "framework/win32/SettingsDialogProvider.h"
#include "ui_win32/DirectInputManager.h"
#include "ui_win32/InputConfig.h"
#include "ui_win32/InputPadHandler.h"

// The machine's pad handler: the keyboard and the game controllers through
// DirectInput, bound to the pad by the input configuration. Built and
// destroyed on the emulation thread by the machine.
class CPH_DirectInput : public CInputPadHandler, public CSettingsDialogProvider
{
public:
	// Builds the DirectInput manager with the keyboard and the attached game
	// controllers for the window. Throws std::runtime_error with
	// DirectInput's set-up failures ("Couldn't create DirectInput8",
	// "Couldn't create device.").
	CPH_DirectInput(HWND window, CInputConfig& config);
	~CPH_DirectInput() override;

	// A factory for CPS2VM::CreatePadHandler: a handler over the program's
	// input configuration, for the window. The machine runs it on its
	// thread; a set-up failure comes back out of CreatePadHandler.
	static CPadHandler::FactoryFunction GetFactoryFunction(HWND window);
	static CPH_DirectInput* Create(HWND window);

	DirectInput::CManager& GetManager();

	// The controller settings window over this handler's DirectInput
	// manager and bindings.
	std::unique_ptr<Framework::Win32::CModalWindow> CreateSettingsDialog(HWND parent) override;
	void OnSettingsDialogDestroyed() override;

private:
	static std::unique_ptr<DirectInput::CManager> CreateManager(HWND window);

	HWND m_window;
	DirectInput::CManager* m_manager;
	CInputConfig& m_config;
};
