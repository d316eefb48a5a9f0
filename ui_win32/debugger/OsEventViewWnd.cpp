/*
 * Shows recorded kernel events in an MDI child window, with a toolbar above a list that stores no
 * rows of its own. The list knows only a row count and asks for each cell's text through OnNotify,
 * which GetDisplayInfo answers from m_events. Rows stand for positions in the map, so they follow
 * its key order, and the count given to the list must change together with the map. A double click
 * takes the same path from row to event and passes the event's address to OnEventDblClick.
 */
#include "ui_win32/debugger/OsEventViewWnd.h"
#include <algorithm>
#include <cwchar>
#include <iterator>
#include <string>
#include "mips/HexString.h"
#include "ui_win32/debugger/HideOnClose.h"

using namespace Framework::Win32;

namespace
{
	const wchar_t* const CLASS_NAME = L"OsEventViewWnd";
	const DWORD WINDOW_STYLE = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_CLIPCHILDREN;
	// Image 3 of the common controls' small standard images.
	const int REFRESH_IMAGE = 3;
}

COsEventViewWnd::COsEventViewWnd(HWND parent)
{
	if(!DoesWindowClassExist(CLASS_NAME))
	{
		WNDCLASSEXW windowClass;
		FillWindowClass(windowClass, CLASS_NAME);
		RegisterClassExW(&windowClass);
	}
	m_hWnd = CreateWindowExW(WS_EX_MDICHILD, CLASS_NAME, L"OS Events", WINDOW_STYLE, CW_USEDEFAULT, CW_USEDEFAULT,
	                         CW_USEDEFAULT, CW_USEDEFAULT, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
	SetClassPtr();

	m_toolBar = new CToolBar(m_hWnd);
	SendMessageW(m_toolBar->m_hWnd, TB_LOADIMAGES, IDB_STD_SMALL_COLOR, reinterpret_cast<LPARAM>(HINST_COMMCTRL));
	m_toolBar->AddImageButton(REFRESH_IMAGE, COMMAND_REFRESH);
	m_toolBar->SetToolTipText(COMMAND_REFRESH, L"Refresh");

	// LVS_OWNERDATA makes the list virtual: it keeps no text and sends LVN_GETDISPINFOW when it
	// needs a cell.
	m_list = new CListView(CRect(0, 0, 1, 1), m_hWnd, LVS_REPORT | LVS_OWNERDATA);
	m_list->SetExtendedListViewStyle(LVS_EX_FULLROWSELECT);
	m_list->InsertColumn(0, L"Thread Id", 100);
	m_list->InsertColumn(1, L"Description", 100);
	m_list->InsertColumn(2, L"Address", 100);
	RefreshLayout();
}

COsEventViewWnd::~COsEventViewWnd()
{
	// The window goes before the two objects, because the handlers it can still call while being
	// destroyed use them.
	if(IsWindow())
	{
		Destroy();
	}
	delete m_list;
	delete m_toolBar;
}

CListView& COsEventViewWnd::GetList()
{
	return *m_list;
}

CToolBar& COsEventViewWnd::GetToolBar()
{
	return *m_toolBar;
}

const COsEventViewWnd::EventMap& COsEventViewWnd::GetEvents() const
{
	return m_events;
}

void COsEventViewWnd::GetDisplayInfo(LVITEMW& item) const
{
	// The row is checked against the map because the list asks by number alone; a request without
	// a text buffer is left untouched.
	if(!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0 || item.iItem < 0 ||
	   static_cast<size_t>(item.iItem) >= m_events.size())
	{
		return;
	}
	auto event = m_events.begin();
	// Map iterators move one step at a time, so finding a row takes time in proportion to its
	// number.
	std::advance(event, item.iItem);
	std::wstring text;
	switch(item.iSubItem)
	{
	case 0:
		text = std::to_wstring(event->second.threadId);
		break;
	case 1:
		text = event->second.description;
		break;
	case 2:
		text = L"0x" + FormatHexWide(event->second.address, 8);
		break;
	default:
		return;
	}
	// Cut to the list's buffer.
	const size_t length = std::min(text.size(), static_cast<size_t>(item.cchTextMax - 1));
	// With cchTextMax at 10, at most 9 characters are copied and the last place is kept for the
	// terminator.
	std::wmemcpy(item.pszText, text.c_str(), length);
	item.pszText[length] = L'\0';
}

void COsEventViewWnd::RefreshLayout()
{
	if(!m_list || !m_toolBar)
	{
		return;
	}
	// The toolbar sizes itself first, since its height decides where the list starts.
	SendMessageW(m_toolBar->m_hWnd, TB_AUTOSIZE, 0, 0);
	const CRect client = GetClientRect();
	const int toolBarHeight = m_toolBar->GetWindowRect().Height();
	// A window shorter than its toolbar gives the list height 0 instead of a negative one.
	const int listHeight = std::max(0, client.Height() - toolBarHeight);
	SetWindowPos(m_list->m_hWnd, nullptr, 0, toolBarHeight, client.Width(), listHeight, SWP_NOZORDER | SWP_NOACTIVATE);
	const int width = m_list->GetClientRect().Width();
	// The columns share the width 1:2:2. A width of 503 gives 100, 201 and 201, and rounding down
	// leaves one pixel over.
	SendMessageW(m_list->m_hWnd, LVM_SETCOLUMNWIDTH, 0, width / 5);
	SendMessageW(m_list->m_hWnd, LVM_SETCOLUMNWIDTH, 1, width * 2 / 5);
	SendMessageW(m_list->m_hWnd, LVM_SETCOLUMNWIDTH, 2, width * 2 / 5);
}

long COsEventViewWnd::OnCommand(unsigned short id, unsigned short, HWND)
{
	if(id == COMMAND_REFRESH)
	{
		m_events.clear();
		// The list learns the new count, so no row asks for a gone event.
		SendMessageW(m_list->m_hWnd, LVM_SETITEMCOUNT, 0, 0);
		return 0;
	}
	return 1;
}

LRESULT COsEventViewWnd::OnNotify(WPARAM, NMHDR* header)
{
	if(!header || !m_list)
	{
		return 0;
	}
	// Tooltip requests come from the tooltip control, so they must be handled before the test that
	// drops whatever the list did not send.
	if(m_toolBar && header->code == TTN_GETDISPINFOW)
	{
		m_toolBar->ProcessNotify(header);
		return 0;
	}
	if(header->hwndFrom != m_list->m_hWnd)
	{
		return 0;
	}
	if(header->code == LVN_GETDISPINFOW)
	{
		m_list->ProcessGetDispInfo(header, [this](LVITEMW& item) { GetDisplayInfo(item); });
	}
	else if(header->code == NM_DBLCLK)
	{
		const int row = static_cast<int>(SendMessageW(m_list->m_hWnd, LVM_GETSELECTIONMARK, 0, 0));
		// The selection mark is -1 when there is none.
		if(row >= 0 && static_cast<size_t>(row) < m_events.size())
		{
			auto event = m_events.begin();
			std::advance(event, row);
			OnEventDblClick(event->second.address);
		}
	}
	return 0;
}

long COsEventViewWnd::OnSize(unsigned int, unsigned int, unsigned int)
{
	RefreshLayout();
	return 1;
}

long COsEventViewWnd::OnSysCommand(unsigned int command, LPARAM)
{
	return HideOnClose(m_hWnd, command);
}
