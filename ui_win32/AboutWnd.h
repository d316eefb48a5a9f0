/*
 * Declares the modal about window: the raw control pointers are for access, the layout holds the
 * control objects, and the icon handle is freed by the destructor.
 */
#pragma once

#include "framework/LayoutObject.h"
#include "framework/win32/ModalWindow.h"
#include "framework/win32/Static.h"

// "About Tarvex!": the program's icon and its version line.
class CAboutWnd : public Framework::Win32::CModalWindow
{
public:
	explicit CAboutWnd(HWND parent);
	~CAboutWnd() override;

	HWND GetIconControl() const;
	HWND GetVersionLabel() const;

private:
	Framework::Win32::CStatic* m_icon = nullptr;
	Framework::Win32::CStatic* m_versionLabel = nullptr;
	HICON m_iconImage = nullptr;
	Framework::LayoutObjectPtr m_layout;
};
