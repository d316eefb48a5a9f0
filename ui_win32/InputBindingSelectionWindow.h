#pragma once

#include "framework/LayoutObject.h"
#include "framework/win32/ModalWindow.h"
#include "framework/win32/Static.h"
#include "ui_win32/DirectInputEventSource.h"
#include "ui_win32/InputConfig.h"

// Waits for the next suitable event and makes it the binding of one pad
// input: an axis pushed well off centre for a stick, a press otherwise.
// Only while it is the active window, so that typing elsewhere binds
// nothing.
class CInputBindingSelectionWindow : public Framework::Win32::CModalWindow
{
public:
	enum
	{
		POLL_TIMER_ID = 0,
		POLL_PERIOD = 16,
	};

	// Throws std::out_of_range for a button above 17.
	CInputBindingSelectionWindow(HWND parent, DirectInput::CEventSource& source, CInputConfig& config,
	                             PS2::CControllerInfo::BUTTON button);
	~CInputBindingSelectionWindow() override;

	HWND GetLabel() const;

protected:
	long OnActivate(unsigned int state, bool minimised, HWND other) override;
	long OnTimer() override;

private:
	void OnInputEvent(const GUID& device, uint32_t offset, uint32_t value);

	DirectInput::CEventSource& m_source;
	CInputConfig& m_config;
	PS2::CControllerInfo::BUTTON m_button;
	CInputConfig::BINDINGINFO m_captured = {};
	bool m_isCaptured = false;
	bool m_isActive = false;
	Framework::Win32::CStatic* m_bindingLabel = nullptr;
	Framework::LayoutObjectPtr m_layout;
};
