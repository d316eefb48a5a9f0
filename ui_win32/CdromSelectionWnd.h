#pragma once

#include <string>
#include "framework/LayoutObject.h"
#include "framework/win32/Button.h"
#include "framework/win32/ComboBox.h"
#include "framework/win32/Edit.h"
#include "framework/win32/ModalWindow.h"
#include "ui_win32/Cdrom0Binding.h"
#include "ui_win32/DriveEnumerator.h"

// "Modify cdrom0 Binding": a disc image file or one of the host's CD/DVD
// drives. The caller reads the accepted flag and the record after the modal
// loop.
class CCdromSelectionWnd : public Framework::Win32::CModalWindow
{
public:
	struct BINDINGINFO
	{
		CCdrom0Binding::KIND kind = CCdrom0Binding::KIND_IMAGE;
		// UTF-8.
		std::string imagePath;
		// 0 for A; -1 for none.
		int driveIndex = -1;
	};

	// binding null: an image without a path. The drives come from the
	// enumerator (the system's when null).
	CCdromSelectionWnd(HWND parent, const BINDINGINFO* binding, CDriveEnumerator* drives = nullptr);
	~CCdromSelectionWnd() override;

	bool WasAccepted() const;
	const BINDINGINFO& GetBindingInfo() const;

	HWND GetImageRadio() const;
	HWND GetDeviceRadio() const;
	HWND GetPathEdit() const;
	HWND GetBrowseButton() const;
	HWND GetDriveList() const;
	HWND GetOkButton() const;
	HWND GetCancelButton() const;

protected:
	long OnCommand(unsigned short id, unsigned short notifyCode, HWND control) override;

private:
	void FillDriveList(CDriveEnumerator& drives);
	void UpdateControls();
	void ChooseImage();
	int GetSelectedDriveIndex() const;

	BINDINGINFO m_binding;
	bool m_accepted = false;
	Framework::Win32::CButton* m_imageRadio = nullptr;
	Framework::Win32::CButton* m_deviceRadio = nullptr;
	Framework::Win32::CEdit* m_pathEdit = nullptr;
	Framework::Win32::CButton* m_browseButton = nullptr;
	Framework::Win32::CComboBox* m_driveList = nullptr;
	Framework::Win32::CButton* m_okButton = nullptr;
	Framework::Win32::CButton* m_cancelButton = nullptr;
	Framework::LayoutObjectPtr m_layout;
};
