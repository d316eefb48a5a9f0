#include "framework/win32/ModalWindow.h"

using namespace Framework::Win32;

CModalWindow::CModalWindow(HWND parent)
{
	if(parent)
	{
		EnableWindow(parent, FALSE);
		m_disabledParent = parent;
	}
}

CModalWindow::~CModalWindow()
{
	if(m_disabledParent && !m_parentEnabled && ::IsWindow(m_disabledParent))
	{
		EnableWindow(m_disabledParent, TRUE);
	}
}

void CModalWindow::DoModal()
{
	Center(::GetParent(m_hWnd));
	Show(SW_SHOW);
	while(IsWindow())
	{
		MSG message;
		const BOOL result = GetMessageW(&message, nullptr, 0, 0);
		if(result == 0 || result == -1)
		{
			// The program is ending: close, and leave the quit request for
			// the outer loop, which would otherwise never see it.
			Close();
			if(result == 0)
			{
				PostQuitMessage(static_cast<int>(message.wParam));
			}
			break;
		}
		if(message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE)
		{
			Close();
		}
		TranslateMessage(&message);
		DispatchMessageW(&message);
	}
}

void CModalWindow::Close()
{
	EnableParent();
	Destroy();
}

void CModalWindow::EnableParent()
{
	m_parentEnabled = true;
	HWND parent = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
	if(!parent)
	{
		// The window is gone or was made without its owner: the one disabled
		// at construction is still the one to give back.
		parent = m_disabledParent;
	}
	if(parent)
	{
		EnableWindow(parent, TRUE);
		SetForegroundWindow(parent);
	}
}

long CModalWindow::OnSysCommand(unsigned int command, LPARAM)
{
	// The low four bits of a system command are used by the system itself.
	if((command & 0xFFF0) == SC_CLOSE)
	{
		EnableParent();
	}
	return 1;
}
