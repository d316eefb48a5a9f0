/*
 * Shows the file header as a grid of labelled fields that is built in the constructor. The header
 * is turned into rows once for the labels and once more for the texts. The CELF is held by
 * reference, so it must outlive the page.
 */
#include "ui_win32/debugger/ELFHeaderView.h"
#include <algorithm>
#include "framework/ELF.h"
#include "ui_win32/debugger/ELFFieldGrid.h"
#include "ui_win32/debugger/ELFPage.h"

CELFHeaderView::CELFHeaderView(HWND parent, const CELF& elf)
    : m_elf(elf)
{
	ELFPage::Create(*this, L"CELFHeaderView", parent);
	const auto fields = CELFFieldText::GetHeaderFields(m_elf.GetHeader());
	m_grid = std::make_unique<CELFFieldGrid>(m_hWnd, fields, true);
	m_layout = m_grid->GetLayout();
	FillInformation();
	RefreshLayout();
}

CELFHeaderView::~CELFHeaderView()
{
	// Both references to the grid's layout are dropped before the page window is destroyed.
	m_layout.reset();
	m_grid.reset();
	Destroy();
}

void CELFHeaderView::FillInformation()
{
	m_grid->SetTexts(CELFFieldText::GetHeaderFields(m_elf.GetHeader()));
}

long CELFHeaderView::OnSize(unsigned int type, unsigned int width, unsigned int height)
{
	RefreshLayout();
	return 1;
}

void CELFHeaderView::RefreshLayout()
{
	// Null until the constructor has made the grid, and a size message can come before that.
	if(m_layout == nullptr)
	{
		return;
	}
	const RECT client = ELFPage::FitToParent(*this);
	const int margin = ELFPage::MARGIN;
	// The rows keep their preferred heights from the top.
	m_layout->SetRect(margin, margin, std::max<int>(client.right - margin, margin),
	                  margin + m_grid->GetPreferredHeight());
	m_layout->ApplyGeometry();
}
