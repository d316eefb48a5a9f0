/*
 * Wraps a native list view. Each call packs its arguments into a control structure and sends it to
 * m_hWnd; sending is synchronous, so local structures and buffers need to last just for the call.
 * Indices shift as items come and go, while the data given at insertion stays with its item and
 * can be searched for.
 */
#include "framework/win32/ListView.h"
#include <cstring>

using namespace Framework::Win32;

namespace
{
	// LVGROUP as version 6.0 of the common controls knows it; newer headers
	// (and mingw's, depending on the target version) make it larger.
	const UINT LVGROUP_SIZE = 96;
}

CListView::CListView(const RECT& rect, HWND parent, DWORD style)
{
	// Registers the control classes, without which the creation below would fail.
	InitCommonControls();
	m_hWnd = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"", style | WS_CHILD | WS_VISIBLE, rect.left, rect.top,
	                         rect.right - rect.left, rect.bottom - rect.top, parent, nullptr, GetModuleHandleW(nullptr),
	                         nullptr);
}

int CListView::InsertColumn(int index, const wchar_t* text, int width)
{
	LVCOLUMNW column = {};
	column.mask = LVCF_TEXT | LVCF_WIDTH;
	// The structure also serves for reading, so its pointer isn't const; here the control just
	// reads the text.
	column.pszText = const_cast<wchar_t*>(text);
	column.cx = width;
	return static_cast<int>(SendMessageW(m_hWnd, LVM_INSERTCOLUMNW, index, reinterpret_cast<LPARAM>(&column)));
}

int CListView::InsertItem(int index, const std::wstring& text, LPARAM data)
{
	// The index returned may differ from the one asked for: 10 in a list of 3 items appends at 3.
	LVITEMW item = {};
	item.mask = LVIF_TEXT | LVIF_PARAM;
	item.iItem = index;
	item.pszText = const_cast<wchar_t*>(text.c_str());
	item.lParam = data;
	return static_cast<int>(SendMessageW(m_hWnd, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

void CListView::SetItemText(int index, int subItem, const std::wstring& text)
{
	LVITEMW item = {};
	item.iSubItem = subItem;
	item.pszText = const_cast<wchar_t*>(text.c_str());
	SendMessageW(m_hWnd, LVM_SETITEMTEXTW, index, reinterpret_cast<LPARAM>(&item));
}

std::wstring CListView::GetItemText(int index, int subItem) const
{
	// Longer text is cut to 1023 characters and the null. The zeroed buffer gives an empty string
	// if nothing is written.
	wchar_t text[1024] = {};
	LVITEMW item = {};
	item.iSubItem = subItem;
	item.pszText = text;
	item.cchTextMax = 1024;
	SendMessageW(m_hWnd, LVM_GETITEMTEXTW, index, reinterpret_cast<LPARAM>(&item));
	return text;
}

int CListView::GetItemCount() const
{
	return static_cast<int>(SendMessageW(m_hWnd, LVM_GETITEMCOUNT, 0, 0));
}

int CListView::GetSelection() const
{
	// Starting at -1 includes item 0 in the search.
	return static_cast<int>(SendMessageW(m_hWnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void CListView::SetSelection(int index)
{
	LVITEMW item = {};
	// The mask limits the change to these two bits of this item; in a multiple-selection list,
	// other items stay selected.
	item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
	item.state = LVIS_SELECTED | LVIS_FOCUSED;
	SendMessageW(m_hWnd, LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&item));
}

void CListView::SetExtendedListViewStyle(DWORD style)
{
	// The style is its own mask, so bits are only switched on: 0x20 after 0x01 leaves 0x21.
	SendMessageW(m_hWnd, LVM_SETEXTENDEDLISTVIEWSTYLE, style, style);
}

int CListView::FindItemData(LPARAM value) const
{
	LVFINDINFOW find = {};
	find.flags = LVFI_PARAM;
	find.lParam = value;
	return static_cast<int>(
	    SendMessageW(m_hWnd, LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)));
}

LPARAM CListView::GetItemData(int index) const
{
	LVITEMW item = {};
	item.mask = LVIF_PARAM;
	item.iItem = index;
	SendMessageW(m_hWnd, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
	// A failed request leaves the zeroed 0, which looks the same as stored data of 0.
	return item.lParam;
}

int CListView::InsertGroup(const wchar_t* header, int groupId)
{
	static_assert(sizeof(LVGROUP) >= LVGROUP_SIZE, "the structure holds the fields asked for");
	LVGROUP group;
	std::memset(&group, 0, sizeof(group));
	group.cbSize = LVGROUP_SIZE;
	group.mask = LVGF_HEADER | LVGF_GROUPID;
	group.pszHeader = const_cast<wchar_t*>(header);
	group.iGroupId = groupId;
	// Index -1 puts the group at the end.
	return static_cast<int>(
	    SendMessageW(m_hWnd, LVM_INSERTGROUP, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&group)));
}

void CListView::ProcessGetDispInfo(NMHDR* header, const GetDispInfoCallback& callback)
{
	// An owner with several list views gets notifications from all of them, so the sender is
	// checked as well as the code.
	if(!header || header->hwndFrom != m_hWnd || header->code != LVN_GETDISPINFOW)
	{
		return;
	}
	// The cast holds because this notification's structure begins with the NMHDR.
	auto dispInfo = reinterpret_cast<NMLVDISPINFOW*>(header);
	if(callback)
	{
		callback(dispInfo->item);
	}
}
