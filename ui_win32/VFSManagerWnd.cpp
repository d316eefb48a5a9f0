/*
 * Runs a modal window whose rows stand for device objects, each holding a pending copy of one
 * binding. The constructor loads the copies from the preferences and fills the list from them. A
 * double-click finds the row's device through its item data, lets that device ask the user, and
 * refreshes the texts if it reports a change. OK saves every device before closing; Cancel only
 * closes, so the pending copies are dropped along with the window.
 */
#include "ui_win32/VFSManagerWnd.h"
#include "framework/LayoutExpression.h"
#include "framework/LayoutStretch.h"
#include "framework/StringConversion.h"
#include "framework/win32/LayoutWindow.h"
#include "framework/win32/Static.h"
#include "framework/win32/UserInteraction.h"
#include "ps2/AppConfig.h"
#include "ps2/PS2VM_Preferences.h"
#include "ui_win32/CdromSelectionWnd.h"

using namespace Framework;
using namespace Framework::Win32;

namespace
{
	const wchar_t* const CLASS_NAME = L"VFSManagerWnd";
	const DWORD WINDOW_STYLE = WS_POPUPWINDOW | WS_DLGFRAME | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

	// An unregistered preference reads as an empty string, just like one that is set to empty, so
	// building a device needs no error path.
	std::string ReadString(Framework::CConfig& config, const char* name)
	{
		auto preference = config.FindStringPreference(name);
		return preference ? preference->GetValue() : std::string();
	}

	// Skips an unregistered preference silently; nothing is created for it, so that binding would
	// not be kept.
	void WriteString(Framework::CConfig& config, const char* name, const std::string& value)
	{
		if(auto preference = config.FindStringPreference(name))
		{
			preference->SetValue(value.c_str());
		}
	}
}

// CDirectoryDevice

CVFSManagerWnd::CDirectoryDevice::CDirectoryDevice(Framework::CConfig& config, const char* name, const char* preference)
    : m_config(config)
    , m_name(name)
    , m_preference(preference)
    , m_path(ReadString(config, preference))
{
}

std::string CVFSManagerWnd::CDirectoryDevice::GetDeviceName() const
{
	return m_name;
}

std::string CVFSManagerWnd::CDirectoryDevice::GetBindingType() const
{
	return "Directory";
}

std::string CVFSManagerWnd::CDirectoryDevice::GetBinding() const
{
	return m_path;
}

bool CVFSManagerWnd::CDirectoryDevice::RequestModification(HWND owner)
{
	auto& user = CUserInteraction::GetInstance();
	std::wstring chosen;
	switch(user.BrowseForFolder(owner, L"Select new folder for device", MultiByteToWide(m_path), chosen))
	{
	case CUserInteraction::FOLDER_RESULT::CHOSEN:
		// Only the pending copy changes here; the preference keeps its old value until Save(). The
		// conversion reverses the one that gave the browser its starting folder.
		m_path = WideToMultiByte(chosen);
		return true;
	case CUserInteraction::FOLDER_RESULT::INVALID_PATH:
		user.ShowMessageBox(owner, L"Invalid directory.", nullptr, MB_ICONERROR);
		return false;
	// Other results keep the old path without a message; only an invalid folder is reported to the
	// user.
	default:
		return false;
	}
}

void CVFSManagerWnd::CDirectoryDevice::Save()
{
	WriteString(m_config, m_preference.c_str(), m_path);
}

// CCdrom0Device

CVFSManagerWnd::CCdrom0Device::CCdrom0Device(Framework::CConfig& config, CDriveEnumerator* drives)
    : m_config(config)
    , m_drives(drives)
    , m_binding(CCdrom0Binding::Parse(ReadString(config, PREF_PS2_CDROM0_PATH)))
{
}

std::string CVFSManagerWnd::CCdrom0Device::GetDeviceName() const
{
	return "cdrom0";
}

std::string CVFSManagerWnd::CCdrom0Device::GetBindingType() const
{
	return m_binding.GetBindingType();
}

std::string CVFSManagerWnd::CCdrom0Device::GetBinding() const
{
	return m_binding.GetBindingText();
}

bool CVFSManagerWnd::CCdrom0Device::RequestModification(HWND owner)
{
	// The dialog is handed a copy of the binding, so dismissing it leaves m_binding as it was.
	CCdromSelectionWnd::BINDINGINFO info;
	info.kind = m_binding.kind;
	info.imagePath = m_binding.imagePath;
	info.driveIndex = m_binding.GetDriveIndex();
	CCdromSelectionWnd selection(owner, &info, m_drives);
	selection.DoModal();
	if(!selection.WasAccepted())
	{
		return false;
	}
	const auto& chosen = selection.GetBindingInfo();
	m_binding.kind = chosen.kind;
	m_binding.imagePath = chosen.imagePath;
	// The root is rebuilt from the drive index whichever kind was chosen, so kind, image path and
	// drive root are all replaced together.
	m_binding.driveRoot = CCdrom0Binding::MakeDriveRoot(chosen.driveIndex);
	// Accepting counts as a change even if the same values were picked; the cost is one redundant
	// refresh of the list.
	return true;
}

void CVFSManagerWnd::CCdrom0Device::Save()
{
	WriteString(m_config, PREF_PS2_CDROM0_PATH, m_binding.Format());
}

// CVFSManagerWnd

CVFSManagerWnd::CVFSManagerWnd(HWND parent)
    : CVFSManagerWnd(parent, CAppConfig::GetInstance())
{
}

CVFSManagerWnd::CVFSManagerWnd(HWND parent, Framework::CConfig& config, CDriveEnumerator* drives)
    : CModalWindow(parent)
{
	// A window class stays registered after its windows are gone, so a second opening in the same
	// process must find it instead of registering it again.
	if(!DoesWindowClassExist(CLASS_NAME))
	{
		WNDCLASSEXW windowClass;
		FillWindowClass(windowClass, CLASS_NAME);
		windowClass.style = CS_HREDRAW | CS_VREDRAW;
		RegisterClassExW(&windowClass);
	}
	Create(WS_EX_DLGMODALFRAME, CLASS_NAME, L"Virtual File System Manager", WINDOW_STYLE, CRect(0, 0, 400, 250),
	       parent);

	// The devices must be in the map before RefreshDeviceList() runs at the end of the
	// constructor. They keep a reference to config, which therefore has to outlive this window.
	m_devices[DEVICE_MC0] = std::make_unique<CDirectoryDevice>(config, "mc0", PREF_PS2_MC0_DIRECTORY);
	m_devices[DEVICE_MC1] = std::make_unique<CDirectoryDevice>(config, "mc1", PREF_PS2_MC1_DIRECTORY);
	m_devices[DEVICE_HOST] = std::make_unique<CDirectoryDevice>(config, "host", PREF_PS2_HOST_DIRECTORY);
	m_devices[DEVICE_CDROM0] = std::make_unique<CCdrom0Device>(config, drives);

	// A placeholder size: the layout gives the list and buttons their real rectangles in
	// ApplyGeometry().
	const CRect none(0, 0, 1, 1);
	m_deviceList = new CListView(none, m_hWnd, LVS_REPORT | LVS_SORTASCENDING | LVS_SINGLESEL | LVS_SHOWSELALWAYS);
	m_deviceList->SetExtendedListViewStyle(LVS_EX_FULLROWSELECT);
	m_okButton = new CButton(none, L"OK", m_hWnd);
	m_cancelButton = new CButton(none, L"Cancel", m_hWnd);

	m_layout = VerticalLayoutContainer(
	               LayoutExpression(CLayoutWindow::CreateCustom(100, 100, 1, 1, m_deviceList, false)) +
	               CLayoutWindow::CreateHorizontallyStretched(
	                   100, 40,
	                   new CStatic(m_hWnd, L"Warning: Changing file system bindings while a program is running might "
	                                       L"be dangerous. Changes to 'cdrom0' bindings will take effect next time you "
	                                       L"load an executable.")) +
	               HorizontalLayoutContainer(LayoutExpression(CLayoutStretch::Create()) +
	                                         CLayoutWindow::CreateFixed(100, 23, m_okButton) +
	                                         CLayoutWindow::CreateFixed(100, 23, m_cancelButton)))
	               .GetLayoutObject();
	const CRect client = GetClientRect();
	m_layout->SetRect(client.Left() + 10, client.Top() + 10, client.Right() - 10, client.Bottom() - 10);
	m_layout->ApplyGeometry();

	// Measured only after the layout was applied, because the list starts out one pixel wide. A
	// client width of 360 gives columns of 90, 90 and 180.
	const int width = m_deviceList->GetClientRect().Width();
	m_deviceList->InsertColumn(0, L"Device", width / 4);
	m_deviceList->InsertColumn(1, L"Binding Type", width / 4);
	m_deviceList->InsertColumn(2, L"Binding Value", width / 2);
	RefreshDeviceList();
}

CVFSManagerWnd::~CVFSManagerWnd()
{
	// The window is destroyed while this class's members and overrides still exist, since
	// destroying it can send messages back to them.
	if(IsWindow())
	{
		Destroy();
	}
	m_layout.reset();
}

void CVFSManagerWnd::RefreshDeviceList()
{
	for(const auto& device : m_devices)
	{
		// Rows are found by device key, not by position, because the list sorts itself by name.
		// The first call inserts the rows; later calls find them and only rewrite the texts.
		int row = m_deviceList->FindItemData(device.first);
		if(row < 0)
		{
			// The returned row must be used, not the requested one: mc0 goes in first at row 0,
			// but ends at row 2 once host and cdrom0 have sorted above it.
			row = m_deviceList->InsertItem(m_deviceList->GetItemCount(),
			                               MultiByteToWide(device.second->GetDeviceName()), device.first);
		}
		m_deviceList->SetItemText(row, 1, MultiByteToWide(device.second->GetBindingType()));
		m_deviceList->SetItemText(row, 2, MultiByteToWide(device.second->GetBinding()));
	}
}

void CVFSManagerWnd::SaveBindings()
{
	// Untouched devices are written too: a folder writes back the path it loaded, and cdrom0 the
	// formatted form of its parsed binding.
	for(const auto& device : m_devices)
	{
		device.second->Save();
	}
}

CListView& CVFSManagerWnd::GetDeviceList()
{
	return *m_deviceList;
}

HWND CVFSManagerWnd::GetOkButton() const
{
	return *m_okButton;
}

HWND CVFSManagerWnd::GetCancelButton() const
{
	return *m_cancelButton;
}

long CVFSManagerWnd::OnCommand(unsigned short, unsigned short notifyCode, HWND control)
{
	// Menu and accelerator commands carry no control handle, and controls also send codes other
	// than clicks; neither may reach the button tests.
	if(!control || notifyCode != BN_CLICKED)
	{
		return 1;
	}
	if(control == m_okButton->m_hWnd)
	{
		SaveBindings();
		Close();
	}
	else if(control == m_cancelButton->m_hWnd)
	{
		Close();
	}
	return 0;
}

LRESULT CVFSManagerWnd::OnNotify(WPARAM, NMHDR* header)
{
	if(!header || header->hwndFrom != m_deviceList->m_hWnd || header->code != NM_DBLCLK)
	{
		return 0;
	}
	// The list allows a single selection, so one index is enough; it is negative when no row is
	// selected, as after a double-click on empty space.
	const int selection = m_deviceList->GetSelection();
	if(selection < 0)
	{
		return 0;
	}
	// Item data holds the DEVICE_KEY given at insertion, which stays valid however the rows are
	// sorted. The device's dialog is owned by this window.
	auto device = m_devices.find(static_cast<int>(m_deviceList->GetItemData(selection)));
	if(device != m_devices.end() && device->second->RequestModification(m_hWnd))
	{
		RefreshDeviceList();
	}
	return 0;
}
