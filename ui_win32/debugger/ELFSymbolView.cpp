/*
 * Shows the symbol table in a list that stores no rows of its own. The constructor creates the
 * list and its columns, then tells it how many symbols there are. When the list needs a cell it
 * sends a notification, and OnNotify gets the row from the model and copies the wanted column into
 * the list's buffer. The size handler keeps the list inside the page margins.
 */
#include "ui_win32/debugger/ELFSymbolView.h"
#include <algorithm>
#include <commctrl.h>
#include "framework/ELF.h"
#include "framework/win32/ListView.h"
#include "ui_win32/debugger/ELFFieldText.h"
#include "ui_win32/debugger/ELFPage.h"
#include "ui_win32/debugger/ELFViewModel.h"

CELFSymbolView::CELFSymbolView(HWND parent, const CELF& elf)
    : m_elf(elf)
    , m_model(elf)
{
	ELFPage::Create(*this, L"CELFSymbolView", parent);
	const RECT client = GetClientRect();
	const int margin = ELFPage::MARGIN;
	const RECT listRect = {margin, margin, std::max<int>(client.right - margin, margin),
	                       std::max<int>(client.bottom - margin, margin)};
	// With LVS_OWNERDATA the list knows just the item count and asks for texts as it draws, so a
	// large symbol table needs no insertion loop.
	m_listView = new Framework::Win32::CListView(listRect, m_hWnd, LVS_REPORT | LVS_OWNERDATA);
	m_listView->SetExtendedListViewStyle(LVS_EX_FULLROWSELECT);

	RECT listClient = {};
	::GetClientRect(m_listView->m_hWnd, &listClient);
	// The widths add up to more than the list: at 600 pixels they are 200 + 5 * 150 = 950, and the
	// list scrolls sideways.
	const int width = listClient.right;
	m_listView->InsertColumn(0, L"Name", width / 3);
	m_listView->InsertColumn(1, L"Address", width / 4);
	m_listView->InsertColumn(2, L"Size", width / 4);
	m_listView->InsertColumn(3, L"Type", width / 4);
	m_listView->InsertColumn(4, L"Binding", width / 4);
	m_listView->InsertColumn(5, L"Section", width / 4);

	PopulateList();
	RefreshLayout();
}

CELFSymbolView::~CELFSymbolView()
{
	// The list goes before the page window that is its parent.
	delete m_listView;
	Destroy();
}

HWND CELFSymbolView::GetListView() const
{
	return m_listView->m_hWnd;
}

void CELFSymbolView::PopulateList()
{
	// For an owner-data list this sets the number of rows; without it the list would stay empty
	// and ask for nothing.
	SendMessageW(m_listView->m_hWnd, LVM_SETITEMCOUNT, m_model.GetSymbolCount(), 0);
}

LRESULT CELFSymbolView::OnNotify(WPARAM wparam, NMHDR* header)
{
	// The list control can notify its parent while it is still being created, before m_listView is
	// set.
	if(m_listView == nullptr)
	{
		return CWindow::OnNotify(wparam, header);
	}
	m_listView->ProcessGetDispInfo(header,
	                               [this](LVITEMW& item)
	                               {
		                               // Answers text requests with a usable buffer. At least one
		                               // character of room is needed, or cchTextMax - 1 below
		                               // would go negative and become a huge size_t.
		                               if(!(item.mask & LVIF_TEXT) || item.pszText == nullptr || item.cchTextMax <= 0)
		                               {
			                               return;
		                               }
		                               const auto row = m_model.GetSymbolRow(static_cast<uint32_t>(item.iItem));
		                               // Must stay in the order of the InsertColumn calls, since
		                               // iSubItem is the index into it.
		                               const std::string* const columns[] = {&row.name, &row.address, &row.size,
		                                                                     &row.type, &row.binding, &row.section};
		                               std::wstring text;
		                               if(item.iSubItem >= 0 && item.iSubItem < 6)
		                               {
			                               text = CELFFieldText::Widen(*columns[item.iSubItem]);
		                               }
		                               // Leaves room for the terminator: with a cchTextMax of 260,
		                               // a longer name is cut to 259 characters.
		                               const size_t length =
		                                   std::min(text.size(), static_cast<size_t>(item.cchTextMax - 1));
		                               std::copy(text.begin(), text.begin() + length, item.pszText);
		                               item.pszText[length] = 0;
	                               });
	return CWindow::OnNotify(wparam, header);
}

long CELFSymbolView::OnSize(unsigned int type, unsigned int width, unsigned int height)
{
	RefreshLayout();
	return 1;
}

void CELFSymbolView::RefreshLayout()
{
	if(m_listView == nullptr)
	{
		return;
	}
	const RECT client = ELFPage::FitToParent(*this);
	const int margin = ELFPage::MARGIN;
	// SetWindowPos takes a width and a height, so the margin is taken off twice: a client 500 wide
	// gives a list 480 wide. A page smaller than its margins gives 0, not a negative size.
	SetWindowPos(m_listView->m_hWnd, nullptr, margin, margin, std::max<int>(client.right - 2 * margin, 0),
	             std::max<int>(client.bottom - 2 * margin, 0), SWP_NOZORDER | SWP_NOACTIVATE);
}
