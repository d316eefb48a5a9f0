/*
 * Creates a DirectInput manager with keyboard and joysticks for a window, hands it to the base pad
 * handler as its event source, and opens the settings window on that same manager.
 */
#include "ui_win32/PH_DirectInput.h"
#include "ui_win32/ControllerSettingsWnd.h"

// The base class receives the manager, so m_manager is a plain pointer to it. The downcast holds
// because CreateManager made the object.
CPH_DirectInput::CPH_DirectInput(HWND window, CInputConfig& config)
    : CInputPadHandler(CreateManager(window), config)
    , m_window(window)
    , m_manager(static_cast<DirectInput::CManager*>(&GetEventSource()))
    , m_config(config)
{
}

CPH_DirectInput::~CPH_DirectInput() = default;

std::unique_ptr<DirectInput::CManager> CPH_DirectInput::CreateManager(HWND window)
{
	auto manager = std::make_unique<DirectInput::CManager>();
	manager->CreateKeyboard(window);
	manager->CreateJoysticks(window);
	return manager;
}

CPadHandler::FactoryFunction CPH_DirectInput::GetFactoryFunction(HWND window)
{
	return [window]() -> CPadHandler* { return Create(window); };
}

CPH_DirectInput* CPH_DirectInput::Create(HWND window)
{
	return new CPH_DirectInput(window, CInputConfig::GetInstance());
}

DirectInput::CManager& CPH_DirectInput::GetManager()
{
	return *m_manager;
}

// The dialog works on this handler's manager and configuration, so the handler must outlive it.
std::unique_ptr<Framework::Win32::CModalWindow> CPH_DirectInput::CreateSettingsDialog(HWND parent)
{
	return std::make_unique<CControllerSettingsWnd>(parent, *m_manager, m_config);
}

void CPH_DirectInput::OnSettingsDialogDestroyed() {}
