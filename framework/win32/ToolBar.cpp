/*
 * Builds a tool bar and answers its tooltip requests. Buttons and texts are tied together by
 * command id alone, so they can be set in either order. The owner must pass its notifications to
 * ProcessNotify, or no stored text is shown.
 */
#include "framework/win32/ToolBar.h"

using namespace Framework::Win32;

namespace
{
	// TBBUTTON of a 32-bit program.
	const WPARAM TBBUTTON_SIZE = 20;
	static_assert(sizeof(TBBUTTON) == TBBUTTON_SIZE, "TBBUTTON is 20 bytes in a 32-bit program");
}

CToolBar::CToolBar(HWND parent)
{
	InitCommonControls();
	m_hWnd = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr, TBSTYLE_TOOLTIPS | WS_CHILD | WS_VISIBLE, 0, 0, 1, 1,
	                         parent, nullptr, GetModuleHandleW(nullptr), nullptr);
	// Must come before the first button is added: it tells the control which TBBUTTON layout to
	// expect.
	SendMessageW(m_hWnd, TB_BUTTONSTRUCTSIZE, TBBUTTON_SIZE, 0);
}

void CToolBar::AddImageButton(int imageIndex, int commandId)
{
	TBBUTTON button = {};
	button.iBitmap = imageIndex;
	button.idCommand = commandId;
	button.fsState = TBSTATE_ENABLED;
	SendMessageW(m_hWnd, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&button));
}

void CToolBar::SetToolTipText(unsigned int commandId, const std::wstring& text)
{
	m_toolTips[commandId] = text;
}

void CToolBar::ProcessNotify(NMHDR* header)
{
	if(!header || header->code != TTN_GETDISPINFOW)
	{
		return;
	}
	// For a tool bar's tooltips idFrom is the button's command id, the key used by SetToolTipText.
	auto found = m_toolTips.find(static_cast<unsigned int>(header->idFrom));
	if(found == m_toolTips.end())
	{
		return;
	}
	auto dispInfo = reinterpret_cast<NMTTDISPINFOW*>(header);
	dispInfo->hinst = GetModuleHandleW(nullptr);
	// Lends the stored string without a copy; it stays valid until that command's text is replaced
	// or the tool bar is destroyed.
	dispInfo->lpszText = const_cast<wchar_t*>(found->second.c_str());
}
