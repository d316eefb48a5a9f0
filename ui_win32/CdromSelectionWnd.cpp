/*
 * Lets the user bind cdrom0 to an image file or to a CD/DVD drive. The choice lives in m_binding:
 * command handlers change that record, then call UpdateControls, which redraws the radio buttons,
 * path and list from it. The drive list is filled once, in the constructor, and carries drive
 * indexes as item data. OK passes the record through CCdrom0Binding::CheckAcceptable and sets the
 * accepted flag before closing; the caller has to look at that flag first, since a cancelled
 * window may hold an edited record.
 */
#include "ui_win32/CdromSelectionWnd.h"
#include "framework/LayoutExpression.h"
#include "framework/LayoutStretch.h"
#include "framework/StringConversion.h"
#include "framework/win32/LayoutWindow.h"
#include "framework/win32/OpenFileDialog.h"
#include "framework/win32/UserInteraction.h"
#include "ui_win32/CdromDriveList.h"
#include "ui_win32/SystemDriveEnumerator.h"

using namespace Framework;
using namespace Framework::Win32;

namespace
{
	const wchar_t* const CLASS_NAME = L"CdromSelectionWnd";
	const DWORD WINDOW_STYLE = WS_POPUPWINDOW | WS_DLGFRAME | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
	// Pairs of description and pattern, each ended by a NUL. The literal's own terminator supplies
	// the second NUL that ends the whole list.
	const wchar_t* const IMAGE_FILTER = L"All supported types\0*.iso;*.bin;*.isz\0"
	                                    L"ISO9660 Disk Images (*.iso; *.bin)\0*.iso;*.bin\0"
	                                    L"UltraISO Compressed Disk Images (*.isz)\0*.isz\0"
	                                    L"All files (*.*)\0*.*\0";

	// The descriptor's texts are in the system's code page.
	std::wstring AnsiToWide(const std::string& text)
	{
		// MultiByteToWideChar treats a source length of 0 as an error, so empty text is answered
		// here.
		if(text.empty())
		{
			return std::wstring();
		}
		// The first call, without a buffer, measures. As the byte count is passed explicitly, the
		// length includes no terminator.
		const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
		std::wstring wide(static_cast<size_t>(length), L'\0');
		MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), &wide[0], length);
		return wide;
	}

	void SetCheck(HWND box, bool checked)
	{
		SendMessageW(box, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
	}
}

CCdromSelectionWnd::CCdromSelectionWnd(HWND parent, const BINDINGINFO* binding, CDriveEnumerator* drives)
    : CModalWindow(parent)
{
	if(binding)
	{
		// Works on a copy: the caller's record stays as it was, and the result is read through
		// GetBindingInfo.
		m_binding = *binding;
	}
	if(!DoesWindowClassExist(CLASS_NAME))
	{
		WNDCLASSEXW windowClass;
		FillWindowClass(windowClass, CLASS_NAME);
		RegisterClassExW(&windowClass);
	}
	Create(WS_EX_DLGMODALFRAME, CLASS_NAME, L"Modify cdrom0 Binding", WINDOW_STYLE, CRect(0, 0, 300, 170), parent);

	// A placeholder size; ApplyGeometry below gives the controls their real places.
	const CRect none(0, 0, 1, 1);
	// BS_RADIOBUTTON does not check itself when clicked, so the marks change through
	// UpdateControls alone and stay in step with m_binding.
	m_imageRadio = new CButton(none, L"ISO9660 Disk Image", m_hWnd, BS_RADIOBUTTON);
	// Read-only, so the path shown cannot drift from the record; ChooseImage is the way to change
	// it.
	m_pathEdit = new CEdit(none, m_hWnd, L"", ES_READONLY | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE);
	m_browseButton = new CButton(none, L"...", m_hWnd);
	m_deviceRadio = new CButton(none, L"Physical CD/DVD Reader Device", m_hWnd, BS_RADIOBUTTON);
	m_driveList = new CComboBox(none, m_hWnd);
	m_okButton = new CButton(none, L"OK", m_hWnd);
	m_cancelButton = new CButton(none, L"Cancel", m_hWnd);

	m_layout = VerticalLayoutContainer(
	               LayoutExpression(CLayoutWindow::CreateHorizontallyStretched(100, 15, m_imageRadio)) +
	               HorizontalLayoutContainer(
	                   LayoutExpression(CLayoutWindow::CreateHorizontallyStretched(100, 21, m_pathEdit)) +
	                   CLayoutWindow::CreateFixed(20, 21, m_browseButton)) +
	               CLayoutWindow::CreateHorizontallyStretched(100, 15, m_deviceRadio) +
	               CLayoutWindow::CreateHorizontallyStretched(100, 20, m_driveList) + CLayoutStretch::Create() +
	               HorizontalLayoutContainer(LayoutExpression(CLayoutStretch::Create()) +
	                                         CLayoutWindow::CreateFixed(100, 23, m_okButton) +
	                                         CLayoutWindow::CreateFixed(100, 23, m_cancelButton)))
	               .GetLayoutObject();
	const CRect client = GetClientRect();
	m_layout->SetRect(client.Left() + 10, client.Top() + 10, client.Right() - 10, client.Bottom() - 10);
	m_layout->ApplyGeometry();
	// The closed list is as tall as the layout makes it; dropped down it
	// shows 100 pixels of drives.
	const CRect listRect = m_driveList->GetWindowRect();
	// The width is read back from the control, so this has to follow ApplyGeometry. SWP_NOMOVE
	// makes the two zeros count for nothing.
	SetWindowPos(*m_driveList, nullptr, 0, 0, listRect.Width(), 100, SWP_NOMOVE | SWP_NOZORDER);

	if(drives)
	{
		FillDriveList(*drives);
	}
	else
	{
		// A local is enough: the enumerator is used during the filling and not kept.
		CSystemDriveEnumerator systemDrives;
		FillDriveList(systemDrives);
	}
	// Comes after the filling because it looks for the bound drive among the list's items.
	UpdateControls();
}

CCdromSelectionWnd::~CCdromSelectionWnd()
{
	if(IsWindow())
	{
		Destroy();
	}
	// Follows Destroy, so the control objects outlive the window that contains the controls.
	m_layout.reset();
}

bool CCdromSelectionWnd::WasAccepted() const
{
	return m_accepted;
}

const CCdromSelectionWnd::BINDINGINFO& CCdromSelectionWnd::GetBindingInfo() const
{
	return m_binding;
}

HWND CCdromSelectionWnd::GetImageRadio() const
{
	return *m_imageRadio;
}

HWND CCdromSelectionWnd::GetDeviceRadio() const
{
	return *m_deviceRadio;
}

HWND CCdromSelectionWnd::GetPathEdit() const
{
	return *m_pathEdit;
}

HWND CCdromSelectionWnd::GetBrowseButton() const
{
	return *m_browseButton;
}

HWND CCdromSelectionWnd::GetDriveList() const
{
	return *m_driveList;
}

HWND CCdromSelectionWnd::GetOkButton() const
{
	return *m_okButton;
}

HWND CCdromSelectionWnd::GetCancelButton() const
{
	return *m_cancelButton;
}

// Returns 1 for messages it ignores, such as those without a control, and 0 for the rest.
long CCdromSelectionWnd::OnCommand(unsigned short, unsigned short notifyCode, HWND control)
{
	if(!control)
	{
		return 1;
	}
	// Tested before BN_CLICKED because the list has notification codes of its own, which the test
	// below would turn away.
	if(control == m_driveList->m_hWnd)
	{
		if(notifyCode == CBN_SELCHANGE)
		{
			// The record has to change first, since UpdateControls selects the entry that the
			// record names.
			m_binding.driveIndex = GetSelectedDriveIndex();
			UpdateControls();
		}
		return 0;
	}
	if(notifyCode != BN_CLICKED)
	{
		return 1;
	}
	if(control == m_okButton->m_hWnd)
	{
		// A refusal leaves the window open with the record intact, so the user can correct the
		// choice.
		switch(CCdrom0Binding::CheckAcceptable(m_binding.kind, m_binding.imagePath, m_binding.driveIndex))
		{
		case CCdrom0Binding::NO_IMAGE:
			CUserInteraction::GetInstance().ShowMessageBox(
			    m_hWnd, L"Please select a disk image to bind with this device.", nullptr, MB_ICONERROR);
			break;
		case CCdrom0Binding::NO_DRIVE:
			// No drive to name: storing one would name the character before A.
			CUserInteraction::GetInstance().Beep(0xFFFFFFFF);
			break;
		default:
			m_accepted = true;
			Close();
			break;
		}
	}
	else if(control == m_cancelButton->m_hWnd)
	{
		Close();
	}
	else if(control == m_imageRadio->m_hWnd)
	{
		m_binding.kind = CCdrom0Binding::KIND_IMAGE;
		UpdateControls();
	}
	else if(control == m_deviceRadio->m_hWnd)
	{
		m_binding.kind = CCdrom0Binding::KIND_DEVICE;
		// Takes over the drive the list already shows. With D: as the only entry, a record of -1
		// becomes 3; with an empty list it stays -1 and OK refuses it.
		m_binding.driveIndex = GetSelectedDriveIndex();
		UpdateControls();
	}
	else if(control == m_browseButton->m_hWnd)
	{
		ChooseImage();
	}
	return 0;
}

void CCdromSelectionWnd::FillDriveList(CDriveEnumerator& drives)
{
	for(const auto& item : CCdromDriveList::Build(drives))
	{
		const std::wstring text = AnsiToWide(item.text);
		// The text is copied by the list, so the local string may go. The returned position is
		// where the item data belongs.
		const LRESULT index = SendMessageW(*m_driveList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
		SendMessageW(*m_driveList, CB_SETITEMDATA, index, item.driveIndex);
	}
}

void CCdromSelectionWnd::UpdateControls()
{
	const bool image = m_binding.kind == CCdrom0Binding::KIND_IMAGE;
	SetCheck(*m_imageRadio, image);
	m_pathEdit->Enable(image);
	m_browseButton->Enable(image);
	m_pathEdit->SetText(MultiByteToWide(m_binding.imagePath).c_str());

	SetCheck(*m_deviceRadio, !image);
	m_driveList->Enable(!image);
	// Searches by drive index, not by position: index 3 may well be the first entry.
	int selection = m_driveList->FindItemData(m_binding.driveIndex);
	if(selection < 0)
	{
		// Falls back to the first entry for display; the record is not touched here. In an empty
		// list nothing gets selected.
		selection = 0;
	}
	SendMessageW(*m_driveList, CB_SETCURSEL, selection, 0);
}

void CCdromSelectionWnd::ChooseImage()
{
	COpenFileDialog dialog;
	dialog.m_OFN.lpstrFilter = IMAGE_FILTER;
	// Zero means no file was chosen, and the earlier path is kept.
	if(dialog.ShowOpenDialog(m_hWnd) == 0)
	{
		return;
	}
	// Stored as UTF-8, which UpdateControls turns back into wide text for the edit box.
	m_binding.imagePath = WideToMultiByte(dialog.m_sFile);
	UpdateControls();
}

int CCdromSelectionWnd::GetSelectedDriveIndex() const
{
	const LRESULT selection = SendMessageW(*m_driveList, CB_GETCURSEL, 0, 0);
	if(selection == CB_ERR)
	{
		// Nothing is selected, as in an empty list; -1 is the value CheckAcceptable answers with
		// NO_DRIVE.
		return -1;
	}
	return static_cast<int>(SendMessageW(*m_driveList, CB_GETITEMDATA, selection, 0));
}
