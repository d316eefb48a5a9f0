#pragma once

#include <map>
#include <memory>
#include <string>
#include "framework/Config.h"
#include "framework/LayoutObject.h"
#include "framework/win32/Button.h"
#include "framework/win32/ListView.h"
#include "framework/win32/ModalWindow.h"
#include "ui_win32/Cdrom0Binding.h"
#include "ui_win32/DriveEnumerator.h"

// "Virtual File System Manager": what mc0, mc1, host and cdrom0 are bound
// to. Bindings are edited per row and written to the preferences only by
// OK; the machine takes them up at its next reset.
class CVFSManagerWnd : public Framework::Win32::CModalWindow
{
public:
	class CDevice
	{
	public:
		virtual ~CDevice() = default;
		virtual std::string GetDeviceName() const = 0;
		virtual std::string GetBindingType() const = 0;
		virtual std::string GetBinding() const = 0;
		// Lets the user change the binding; true when it changed.
		virtual bool RequestModification(HWND owner) = 0;
		virtual void Save() = 0;
	};

	// A host folder (UTF-8 in its preference).
	class CDirectoryDevice : public CDevice
	{
	public:
		CDirectoryDevice(Framework::CConfig& config, const char* name, const char* preference);

		std::string GetDeviceName() const override;
		std::string GetBindingType() const override;
		std::string GetBinding() const override;
		bool RequestModification(HWND owner) override;
		void Save() override;

	private:
		Framework::CConfig& m_config;
		std::string m_name;
		std::string m_preference;
		std::string m_path;
	};

	// A disc image or a physical drive, through "Modify cdrom0 Binding".
	class CCdrom0Device : public CDevice
	{
	public:
		CCdrom0Device(Framework::CConfig& config, CDriveEnumerator* drives);

		std::string GetDeviceName() const override;
		std::string GetBindingType() const override;
		std::string GetBinding() const override;
		bool RequestModification(HWND owner) override;
		void Save() override;

	private:
		Framework::CConfig& m_config;
		CDriveEnumerator* m_drives;
		CCdrom0Binding m_binding;
	};

	enum DEVICE_KEY
	{
		DEVICE_MC0,
		DEVICE_MC1,
		DEVICE_HOST,
		DEVICE_CDROM0,
	};

	// The drives for cdrom0 come from the enumerator (the system's when
	// null).
	CVFSManagerWnd(HWND parent, Framework::CConfig& config, CDriveEnumerator* drives = nullptr);
	explicit CVFSManagerWnd(HWND parent);
	~CVFSManagerWnd() override;

	void RefreshDeviceList();
	void SaveBindings();

	Framework::Win32::CListView& GetDeviceList();
	HWND GetOkButton() const;
	HWND GetCancelButton() const;

protected:
	long OnCommand(unsigned short id, unsigned short notifyCode, HWND control) override;
	LRESULT OnNotify(WPARAM wparam, NMHDR* header) override;

private:
	typedef std::map<int, std::unique_ptr<CDevice>> DeviceMap;

	DeviceMap m_devices;
	Framework::Win32::CListView* m_deviceList = nullptr;
	Framework::Win32::CButton* m_okButton = nullptr;
	Framework::Win32::CButton* m_cancelButton = nullptr;
	Framework::LayoutObjectPtr m_layout;
};
