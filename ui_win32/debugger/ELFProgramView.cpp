/*
 * Shows one program header as labelled fields. The constructor makes just an empty window; the
 * first WM_SHOWWINDOW that shows the page leads to Build, which creates the grid, fills it and
 * lays it out. Until then size messages do nothing. The CELF is held by reference and must outlive
 * the page.
 */
#include "ui_win32/debugger/ELFProgramView.h"
#include <algorithm>
#include "framework/ELF.h"
#include "ui_win32/debugger/ELFFieldGrid.h"
#include "ui_win32/debugger/ELFPage.h"

namespace
{
	// Stands in when GetProgram has no header for the index: the type reads PT_NULL and the other
	// fields are zero.
	const ELFPROGRAMHEADER NO_PROGRAM = {};
}

CELFProgramView::CELFProgramView(HWND parent, const CELF& elf, unsigned int index)
    : m_elf(elf)
    , m_index(index)
{
	ELFPage::Create(*this, L"CELFProgramView", parent);
}

CELFProgramView::~CELFProgramView()
{
	m_layout.reset();
	m_grid.reset();
	Destroy();
}

std::vector<ELFFIELD> CELFProgramView::ProgramFields() const
{
	const ELFPROGRAMHEADER* program = m_elf.GetProgram(m_index);
	return CELFFieldText::GetProgramFields(program ? *program : NO_PROGRAM);
}

void CELFProgramView::Build()
{
	if(m_built)
	{
		return;
	}
	// Set before the work starts, so a further show message, even one during the build, doesn't
	// make a second grid.
	m_built = true;
	const auto fields = ProgramFields();
	m_grid = std::make_unique<CELFFieldGrid>(m_hWnd, fields, true);
	m_layout = m_grid->GetLayout();
	FillInformation();
	RefreshLayout();
}

void CELFProgramView::FillInformation()
{
	m_grid->SetTexts(ProgramFields());
}

LRESULT CELFProgramView::OnDefaultMessage(UINT message, WPARAM wparam, LPARAM lparam)
{
	// A nonzero wparam means the window is being shown, not hidden. The message still goes on to
	// the base class below.
	if(message == WM_SHOWWINDOW && wparam)
	{
		Build();
	}
	return CWindow::OnDefaultMessage(message, wparam, lparam);
}

long CELFProgramView::OnSize(unsigned int type, unsigned int width, unsigned int height)
{
	RefreshLayout();
	return 1;
}

void CELFProgramView::RefreshLayout()
{
	// Still null on a page that hasn't been shown yet; Build calls this again once the layout
	// exists.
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
