/*
 * Owns the MDI client and routes default processing through DefFrameProcW.
 */
#include "framework/win32/MDIFrame.h"

using namespace Framework::Win32;

CMDIFrame::~CMDIFrame() = default;

void CMDIFrame::CreateClient()
{
	m_mdiClient = std::make_unique<CMDIClient>(m_hWnd);
}

CMDIClient* CMDIFrame::GetClient() const
{
	return m_mdiClient.get();
}

LRESULT CMDIFrame::OnDefaultMessage(UINT message, WPARAM wparam, LPARAM lparam)
{
	// Messages sent before CreateClient find no client, hence the null.
	return DefFrameProcW(m_hWnd, m_mdiClient ? m_mdiClient->m_hWnd : nullptr, message, wparam, lparam);
}
