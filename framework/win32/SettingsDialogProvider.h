#pragma once

#include <windows.h>
#include <memory>
#include "framework/win32/ModalWindow.h"

// Offered by a machine component (the GS handler, the pad handler) that has a
// settings dialog, so the front end can show it without knowing the
// component's type. It sits with the window toolkit so that both the
// components and the front end can see it without seeing each other.
class CSettingsDialogProvider
{
public:
	virtual ~CSettingsDialogProvider() = default;

	// A new modal window over the parent, for the caller to run and delete.
	virtual std::unique_ptr<Framework::Win32::CModalWindow> CreateSettingsDialog(HWND parent) = 0;
	// Called once the dialog object is gone: the place to read what it wrote.
	virtual void OnSettingsDialogDestroyed() = 0;

	// The fixed order: create, run modally, delete, then tell the provider.
	// Pausing the machine around it is the caller's part. A null provider
	// (a component without a dialog) does nothing; returns whether a dialog
	// was shown.
	static bool RunSettingsDialog(CSettingsDialogProvider* provider, HWND parent)
	{
		if(!provider)
		{
			return false;
		}
		{
			auto dialog = provider->CreateSettingsDialog(parent);
			if(dialog)
			{
				dialog->DoModal();
			}
		}
		provider->OnSettingsDialogDestroyed();
		return true;
	}
};
