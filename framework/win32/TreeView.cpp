/*
 * Creates a tree view as a visible child at the given rectangle, with its selection still shown
 * when the focus is elsewhere.
 */
#include "framework/win32/TreeView.h"
#include <commctrl.h>

using namespace Framework::Win32;

CTreeView::CTreeView(const RECT& rect, HWND parent)
{
	// Registers the common control classes, which must exist before the window is created.
	InitCommonControls();
	m_hWnd = CreateWindowExW(
	    WS_EX_CLIENTEDGE, WC_TREEVIEWW, L"",
	    TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_CHILD | WS_VISIBLE, rect.left,
	    rect.top, rect.right - rect.left, rect.bottom - rect.top, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
}
