#include "ui_win32/debugger/ELFSectionView.h"
#include <algorithm>
#include "framework/ELF.h"
#include "framework/VerticalLayout.h"
#include "ui_win32/debugger/ELFFieldGrid.h"
#include "ui_win32/debugger/ELFPage.h"
#include "ui_win32/debugger/ELFViewModel.h"

namespace
{
	const ELFSECTIONHEADER NO_SECTION = {};
}

CELFSectionView::CELFSectionView(HWND parent, const CELF& elf, unsigned int index)
    : m_elf(elf)
    , m_index(index)
{
	ELFPage::Create(*this, L"CELFSectionView", parent);
	m_grid = std::make_unique<CELFFieldGrid>(m_hWnd, SectionFields(), false);
	auto layout = Framework::CVerticalLayout::Create(5);
	layout->AppendObject(m_grid->GetLayout());
	m_layout = layout;
	FillInformation();
	RefreshLayout();
}

CELFSectionView::~CELFSectionView()
{
	m_layout.reset();
	m_grid.reset();
	Destroy();
}

std::vector<ELFFIELD> CELFSectionView::SectionFields() const
{
	const ELFSECTIONHEADER* section = m_elf.GetSection(m_index);
	return CELFFieldText::GetSectionFields(section ? *section : NO_SECTION);
}

void CELFSectionView::FillInformation()
{
	m_grid->SetTexts(SectionFields());
	m_bytes = CELFViewModel(m_elf).GetSectionBytes(m_index);
}

const uint8_t* CELFSectionView::GetBytes() const
{
	return m_bytes.data;
}

uint32_t CELFSectionView::GetByteCount() const
{
	return m_bytes.size;
}

long CELFSectionView::OnSize(unsigned int type, unsigned int width, unsigned int height)
{
	RefreshLayout();
	return 1;
}

long CELFSectionView::OnSetFocus()
{
	return 1;
}

void CELFSectionView::RefreshLayout()
{
	if(m_layout == nullptr)
	{
		return;
	}
	const RECT client = ELFPage::FitToParent(*this);
	const int margin = ELFPage::MARGIN;
	m_layout->SetRect(margin, margin, std::max<int>(client.right - margin, margin),
	                  std::max<int>(client.bottom - margin, margin));
	m_layout->ApplyGeometry();
}
