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
	InitCommonControls();
	m_hWnd = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"", style | WS_CHILD | WS_VISIBLE, rect.left, rect.top,
	                         rect.right - rect.left, rect.bottom - rect.top, parent, nullptr, GetModuleHandleW(nullptr),
	                         nullptr);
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
	return static_cast<int>(
	    SendMessageW(m_hWnd, LVM_INSERTGROUP, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&group)));
}

void CListView::ProcessGetDispInfo(NMHDR* header, const GetDispInfoCallback& callback)
{
	if(!header || header->hwndFrom != m_hWnd || header->code != LVN_GETDISPINFOW)
	{
		return;
	}
	auto dispInfo = reinterpret_cast<NMLVDISPINFOW*>(header);
	if(callback)
	{
		callback(dispInfo->item);
	}
}
