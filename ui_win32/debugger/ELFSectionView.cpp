/*
 * Shows one section as labelled fields above a hex view of its bytes. The constructor fetches the
 * bytes but creates no controls; the first WM_SHOWWINDOW that shows the page leads to Build, which
 * makes the grid and the hex view, stacks them in a vertical layout, fills them and places them.
 * Later size messages just repeat the placing. The CELF is held by reference and must outlive the
 * page.
 */
#include "ui_win32/debugger/ELFSectionView.h"
#include <algorithm>
#include "framework/ELF.h"
#include "framework/VerticalLayout.h"
#include "framework/win32/LayoutWindow.h"
#include "ui_win32/debugger/ELFFieldGrid.h"
#include "ui_win32/debugger/ELFPage.h"
#include "ui_win32/debugger/ELFViewModel.h"
#include "ui_win32/debugger/MemoryViewPtr.h"

namespace
{
	// Used when GetSection has no header for the index, so the page shows zero fields and the type
	// SHT_NULL.
	const ELFSECTIONHEADER NO_SECTION = {};
	const RECT NO_RECT = {0, 0, 1, 1};
}

CELFSectionView::CELFSectionView(HWND parent, const CELF& elf, unsigned int index)
    : m_elf(elf)
    , m_index(index)
{
	ELFPage::Create(*this, L"CELFSectionView", parent);
	// Fetched here and not in Build, so GetBytes and GetByteCount give their answer even if the
	// page is never shown.
	m_bytes = CELFViewModel(m_elf).GetSectionBytes(m_index);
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

void CELFSectionView::Build()
{
	if(m_built)
	{
		return;
	}
	m_built = true;
	// No trailing stretch: the hex view below is there to use the spare height.
	m_grid = std::make_unique<CELFFieldGrid>(m_hWnd, SectionFields(), false);
	auto layout = Framework::CVerticalLayout::Create(5);
	layout->AppendObject(m_grid->GetLayout());
	m_memoryView = new CMemoryViewPtr(m_hWnd, NO_RECT);
	layout->AppendObject(Framework::Win32::CLayoutWindow::CreateCustom(200, 200, 1, 1, m_memoryView, true));
	m_layout = layout;
	// Needs both the grid and the hex view, so it comes after both are made. RefreshLayout
	// likewise does nothing until m_layout is set.
	FillInformation();
	RefreshLayout();
}

void CELFSectionView::FillInformation()
{
	m_grid->SetTexts(SectionFields());
	// Sections without bytes in the file (NOBITS) leave the view empty.
	m_memoryView->SetData(m_bytes.data, m_bytes.size);
}

const uint8_t* CELFSectionView::GetBytes() const
{
	return m_bytes.data;
}

uint32_t CELFSectionView::GetByteCount() const
{
	return m_bytes.size;
}

LRESULT CELFSectionView::OnDefaultMessage(UINT message, WPARAM wparam, LPARAM lparam)
{
	if(message == WM_SHOWWINDOW && wparam)
	{
		Build();
	}
	return CWindow::OnDefaultMessage(message, wparam, lparam);
}

long CELFSectionView::OnSize(unsigned int type, unsigned int width, unsigned int height)
{
	RefreshLayout();
	return 1;
}

CMemoryViewPtr* CELFSectionView::GetMemoryView() const
{
	return m_memoryView;
}

long CELFSectionView::OnSetFocus()
{
	// The hex view doesn't exist before the page is first shown, so until then the focus isn't
	// passed on.
	if(m_memoryView != nullptr && m_memoryView->IsWindow())
	{
		m_memoryView->SetFocus();
	}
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
	// The bottom follows the client area, not the preferred height of the rows, so the hex view
	// can grow with the window. Both maximums keep the rectangle from turning inside out in a very
	// small window.
	m_layout->SetRect(margin, margin, std::max<int>(client.right - margin, margin),
	                  std::max<int>(client.bottom - margin, margin));
	m_layout->ApplyGeometry();
}
