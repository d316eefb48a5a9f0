#pragma once

#include <memory>
#include "framework/LayoutObject.h"
#include "framework/win32/Button.h"
#include "framework/win32/ListView.h"
#include "framework/win32/ModalWindow.h"
#include "ui_win32/DirectInputEventSource.h"
#include "ui_win32/InputConfig.h"

// "Controller Settings": every pad input with its binding and live value.
// Runs while the machine is paused, polling the pad handler's DirectInput
// source on this thread. OK stores the bindings; Cancel, Escape and the
// close box put back the bindings the window found.
class CControllerSettingsWnd : public Framework::Win32::CModalWindow
{
public:
	enum
	{
		POLL_TIMER_ID = 0,
		POLL_PERIOD = 50,
	};

	CControllerSettingsWnd(HWND parent, DirectInput::CEventSource& source, CInputConfig& config);
	~CControllerSettingsWnd() override;

	// Binds the ten keys of the keyboard layout; the axes and the shoulder
	// buttons keep their bindings.
	void AutoConfigKeyboard();
	// Runs the capture window for the selected row.
	void EditSelectedBinding();
	void RefreshBindingTexts();

	Framework::Win32::CListView& GetListView();
	HWND GetOkButton() const;
	HWND GetCancelButton() const;
	HWND GetAutoConfigButton() const;

protected:
	void Close() override;
	long OnCommand(unsigned short id, unsigned short notifyCode, HWND control) override;
	LRESULT OnNotify(WPARAM wparam, NMHDR* header) override;
	long OnTimer() override;
	long OnSysCommand(unsigned int command, LPARAM lparam) override;

private:
	enum
	{
		COLUMN_BUTTON,
		COLUMN_BINDING,
		COLUMN_VALUE,
	};

	void OnInputValue(PS2::CControllerInfo::BUTTON button, uint32_t value);
	void RestoreBindings();

	DirectInput::CEventSource& m_source;
	CInputConfig& m_config;
	CInputConfig::BindingSnapshot m_openingBindings;
	Framework::Win32::CListView* m_bindingList = nullptr;
	Framework::Win32::CButton* m_okButton = nullptr;
	Framework::Win32::CButton* m_cancelButton = nullptr;
	Framework::Win32::CButton* m_autoConfigButton = nullptr;
	Framework::LayoutObjectPtr m_layout;
	bool m_polling = true;
};
