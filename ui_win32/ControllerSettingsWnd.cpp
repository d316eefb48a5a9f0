/*
 * Shows each pad input with its binding and current value, and lets the user rebind them. Edits go
 * straight into the shared CInputConfig, so the constructor first takes a snapshot: OK saves the
 * configuration, while Cancel, Escape and the close box put the snapshot back. A timer draws
 * events from the input source, has the configuration translate them into pad inputs, and writes
 * their values into the list. Rows are tied to inputs by item data, and polling pauses while the
 * capture window is open.
 */
#include "ui_win32/ControllerSettingsWnd.h"
#include "framework/LayoutExpression.h"
#include "framework/LayoutStretch.h"
#include "framework/StringConversion.h"
#include "framework/win32/LayoutWindow.h"
#include "ui_win32/InputBindingSelectionWindow.h"

using namespace Framework;
using namespace Framework::Win32;
using PS2::CControllerInfo;

namespace
{
	// Spelled so: the class name is what other programs find the window by.
	const wchar_t* const CLASS_NAME = L"ContollerSettingsWnd";
	const wchar_t* const WINDOW_TITLE = L"Controller Settings";
	const DWORD WINDOW_STYLE = WS_POPUPWINDOW | WS_DLGFRAME | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

	// One default key: the pad input and the keyboard scan code that drives it.
	struct AUTOBINDING
	{
		CControllerInfo::BUTTON button;
		uint32_t key;
	};

	// DIK scan codes.
	const AUTOBINDING KEYBOARD_LAYOUT[] = {
	    {CControllerInfo::START, 28},       {CControllerInfo::SELECT, 42},   {CControllerInfo::DPAD_LEFT, 203},
	    {CControllerInfo::DPAD_RIGHT, 205}, {CControllerInfo::DPAD_UP, 200}, {CControllerInfo::DPAD_DOWN, 208},
	    {CControllerInfo::SQUARE, 30},      {CControllerInfo::CROSS, 44},    {CControllerInfo::TRIANGLE, 31},
	    {CControllerInfo::CIRCLE, 45},
	};

	// {6F1D2B61-D5A0-11CF-BFC7-444553540000}
	const GUID SYSTEM_KEYBOARD = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
}

CControllerSettingsWnd::CControllerSettingsWnd(HWND parent, DirectInput::CEventSource& source, CInputConfig& config)
    : CModalWindow(parent)
    , m_source(source)
    , m_config(config)
    , m_openingBindings(config.TakeSnapshot())
{
	if(!DoesWindowClassExist(CLASS_NAME))
	{
		WNDCLASSEXW windowClass;
		FillWindowClass(windowClass, CLASS_NAME);
		// Replaces the style that FillWindowClass set, so it has to come after that call.
		windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
		RegisterClassExW(&windowClass);
	}
	Create(WS_EX_DLGMODALFRAME, CLASS_NAME, WINDOW_TITLE, WINDOW_STYLE, CRect(0, 0, 550, 400), parent);

	const CRect none(0, 0, 1, 1);
	m_bindingList = new CListView(none, m_hWnd, LVS_REPORT | LVS_NOSORTHEADER | LVS_SINGLESEL | LVS_SHOWSELALWAYS);
	m_bindingList->SetExtendedListViewStyle(LVS_EX_FULLROWSELECT);
	m_okButton = new CButton(none, L"OK", m_hWnd);
	m_cancelButton = new CButton(none, L"Cancel", m_hWnd);
	m_autoConfigButton = new CButton(none, L"Auto Config", m_hWnd);

	m_layout =
	    VerticalLayoutContainer(
	        LayoutExpression(CLayoutWindow::CreateCustom(100, 100, 1, 1, m_bindingList, false)) +
	        HorizontalLayoutContainer(LayoutExpression(CLayoutWindow::CreateFixed(100, 23, m_autoConfigButton)) +
	                                  CLayoutStretch::Create() + CLayoutWindow::CreateFixed(100, 23, m_okButton) +
	                                  CLayoutWindow::CreateFixed(100, 23, m_cancelButton)))
	        .GetLayoutObject();
	const CRect client = GetClientRect();
	m_layout->SetRect(client.Left() + 10, client.Top() + 10, client.Right() - 10, client.Bottom() - 10);
	m_layout->ApplyGeometry();

	// Measured after ApplyGeometry, as the list was created one pixel wide. A width of 500 gives
	// columns of 100, 300 and 100.
	const int width = m_bindingList->GetClientRect().Width();
	m_bindingList->InsertColumn(COLUMN_BUTTON, L"Button", width / 5);
	m_bindingList->InsertColumn(COLUMN_BINDING, L"Binding", width * 3 / 5);
	m_bindingList->InsertColumn(COLUMN_VALUE, L"Current Value", width / 5);
	for(unsigned int i = 0; i < CControllerInfo::MAX_BUTTONS; i++)
	{
		const auto button = static_cast<CControllerInfo::BUTTON>(i);
		// The input's number is stored as item data, which is how the other methods get from row
		// to input and back.
		m_bindingList->InsertItem(static_cast<int>(i), MultiByteToWide(CControllerInfo::m_buttonName[i]), i);
		// Needs the row to exist already. Axes start as "0", the other inputs as blank.
		OnInputValue(button, 0);
	}
	RefreshBindingTexts();

	// Started last, when the rows that OnTimer writes to are in place.
	SetTimer(m_hWnd, POLL_TIMER_ID, POLL_PERIOD, nullptr);
}

CControllerSettingsWnd::~CControllerSettingsWnd()
{
	// The controls die with the window; their objects with the layout.
	if(IsWindow())
	{
		// Stopped while the window handle is still valid, since the timer is identified by it.
		KillTimer(m_hWnd, POLL_TIMER_ID);
		Destroy();
	}
	m_layout.reset();
}

void CControllerSettingsWnd::AutoConfigKeyboard()
{
	// Inputs missing from the table keep their bindings. Cancel can still take the change back
	// through the snapshot.
	for(const auto& binding : KEYBOARD_LAYOUT)
	{
		m_config.SetBinding(binding.button, CInputConfig::BINDINGINFO{SYSTEM_KEYBOARD, binding.key});
	}
	RefreshBindingTexts();
}

void CControllerSettingsWnd::EditSelectedBinding()
{
	const int selection = m_bindingList->GetSelection();
	if(selection < 0)
	{
		return;
	}
	// The capture window's modal loop goes on delivering this window's timer messages. Without the
	// pause, OnTimer would draw events from the same source the capture window is given.
	m_polling = false;
	const LPARAM button = m_bindingList->GetItemData(selection);
	// The item data becomes an enum value below, so it is checked against the range first.
	if(button >= 0 && button < CControllerInfo::MAX_BUTTONS)
	{
		{
			CInputBindingSelectionWindow captureWindow(m_hWnd, m_source, m_config,
			                                           static_cast<CControllerInfo::BUTTON>(button));
			captureWindow.DoModal();
		}
		// Runs after the inner block, so the capture window is already destroyed when the texts
		// are read again.
		RefreshBindingTexts();
	}
	// Reached for an out-of-range input too, so polling resumes either way.
	m_polling = true;
}

void CControllerSettingsWnd::RefreshBindingTexts()
{
	for(int row = 0; row < m_bindingList->GetItemCount(); row++)
	{
		const auto button = static_cast<CControllerInfo::BUTTON>(m_bindingList->GetItemData(row));
		// Asks the configuration for the text each time, so the column shows the bindings as they
		// are now, whoever changed them.
		m_bindingList->SetItemText(row, COLUMN_BINDING, m_config.GetBindingDescription(button, m_source));
	}
}

CListView& CControllerSettingsWnd::GetListView()
{
	return *m_bindingList;
}

HWND CControllerSettingsWnd::GetOkButton() const
{
	return m_okButton->m_hWnd;
}

HWND CControllerSettingsWnd::GetCancelButton() const
{
	return m_cancelButton->m_hWnd;
}

HWND CControllerSettingsWnd::GetAutoConfigButton() const
{
	return m_autoConfigButton->m_hWnd;
}

void CControllerSettingsWnd::Close()
{
	// Escape: whatever was changed is taken back.
	RestoreBindings();
	CModalWindow::Close();
}

long CControllerSettingsWnd::OnCommand(unsigned short, unsigned short notifyCode, HWND control)
{
	if(notifyCode != BN_CLICKED || !control)
	{
		return 1;
	}
	if(control == m_okButton->m_hWnd)
	{
		m_config.Save();
		// Calls the base class directly: this class's own Close would put the old bindings back
		// right after the save.
		CModalWindow::Close();
	}
	else if(control == m_cancelButton->m_hWnd)
	{
		// The override, which restores the snapshot before closing.
		Close();
	}
	else if(control == m_autoConfigButton->m_hWnd)
	{
		AutoConfigKeyboard();
	}
	return 1;
}

LRESULT CControllerSettingsWnd::OnNotify(WPARAM, NMHDR* header)
{
	// A double click beside the rows may arrive here as well; EditSelectedBinding returns when
	// nothing is selected.
	if(header && header->hwndFrom == m_bindingList->m_hWnd && header->code == NM_DBLCLK)
	{
		EditSelectedBinding();
	}
	return 0;
}

long CControllerSettingsWnd::OnTimer()
{
	if(m_polling)
	{
		// Each event names a device, an offset and a value. The configuration calls back for the
		// pad inputs it translates the event to, and OnInputValue shows them.
		m_source.ProcessEvents(
		    [this](const GUID& device, uint32_t offset, uint32_t value)
		    {
			    m_config.TranslateInputEvent(device, offset, value,
			                                 [this](CControllerInfo::BUTTON button, uint32_t buttonValue)
			                                 { OnInputValue(button, buttonValue); });
		    });
	}
	return 0;
}

long CControllerSettingsWnd::OnSysCommand(unsigned int command, LPARAM lparam)
{
	// Windows uses the low four bits of the command itself, so they are masked off: 0xF063 still
	// counts as SC_CLOSE, 0xF060.
	if((command & 0xFFF0) == SC_CLOSE)
	{
		RestoreBindings();
	}
	return CModalWindow::OnSysCommand(command, lparam);
}

void CControllerSettingsWnd::OnInputValue(CControllerInfo::BUTTON button, uint32_t value)
{
	// Looks the row up by item data; an input without a row is ignored.
	const int row = m_bindingList->FindItemData(button);
	if(row < 0)
	{
		return;
	}
	// Left empty for a released button, which wipes the earlier "pressed".
	std::wstring text;
	if(CControllerInfo::IsAxis(button))
	{
		text = std::to_wstring(value);
	}
	else if(value != 0)
	{
		text = L"pressed";
	}
	m_bindingList->SetItemText(row, COLUMN_VALUE, text);
}

void CControllerSettingsWnd::RestoreBindings()
{
	// Puts back the bindings taken before the first edit. Save is not called, so this acts on the
	// configuration object alone.
	m_config.RestoreSnapshot(m_openingBindings);
}
