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
{
	ELFPage::Create(*this, L"CELFSymbolView", parent);
	const RECT client = GetClientRect();
	const int margin = ELFPage::MARGIN;
	const RECT listRect = {margin, margin, std::max<int>(client.right - margin, margin),
	                       std::max<int>(client.bottom - margin, margin)};
	m_listView = new Framework::Win32::CListView(listRect, m_hWnd, LVS_REPORT);
	m_listView->SetExtendedListViewStyle(LVS_EX_FULLROWSELECT);

	RECT listClient = {};
	::GetClientRect(m_listView->m_hWnd, &listClient);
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
	delete m_listView;
	Destroy();
}

HWND CELFSymbolView::GetListView() const
{
	return m_listView->m_hWnd;
}

void CELFSymbolView::PopulateList()
{
	const auto rows = CELFViewModel(m_elf).GetSymbolRows();
	// One redraw at the end, not one per row.
	SendMessageW(m_listView->m_hWnd, WM_SETREDRAW, FALSE, 0);
	SendMessageW(m_listView->m_hWnd, LVM_SETITEMCOUNT, rows.size(), 0);
	for(size_t i = 0; i < rows.size(); i++)
	{
		const auto& row = rows[i];
		const int item = m_listView->InsertItem(static_cast<int>(i), CELFFieldText::Widen(row.name), 0);
		m_listView->SetItemText(item, 1, CELFFieldText::Widen(row.address));
		m_listView->SetItemText(item, 2, CELFFieldText::Widen(row.size));
		m_listView->SetItemText(item, 3, CELFFieldText::Widen(row.type));
		m_listView->SetItemText(item, 4, CELFFieldText::Widen(row.binding));
		m_listView->SetItemText(item, 5, CELFFieldText::Widen(row.section));
	}
	SendMessageW(m_listView->m_hWnd, WM_SETREDRAW, TRUE, 0);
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
	SetWindowPos(m_listView->m_hWnd, nullptr, margin, margin, std::max<int>(client.right - 2 * margin, 0),
	             std::max<int>(client.bottom - 2 * margin, 0), SWP_NOZORDER | SWP_NOACTIVATE);
}
