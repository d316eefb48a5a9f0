/*
 * Rebuilds the viewer's pages and tree each time an ELF is set. SetELF drops the old tree items
 * and pages, creates new page windows inside the option container, then has PopulateTree hand
 * their window handles to the tree, so the pages must exist before the tree is filled.
 */
#include "ui_win32/debugger/ELFView.h"
#include <algorithm>
#include "framework/ELF.h"
#include "ui_win32/debugger/ELFFieldText.h"
#include "ui_win32/debugger/ELFHeaderView.h"
#include "ui_win32/debugger/ELFProgramView.h"
#include "ui_win32/debugger/ELFSectionView.h"
#include "ui_win32/debugger/ELFSymbolView.h"
#include "ui_win32/debugger/ELFViewModel.h"
#include "ui_win32/debugger/HideOnClose.h"

CELFView::CELFView(HWND parent)
    : COptionWnd<Framework::Win32::CMDIChild>(parent, L"ELF File Viewer")
{
	// The MDI client shows every child it creates; this one waits for the
	// View command.
	Show(SW_HIDE);
}

CELFView::~CELFView()
{
	// The pages go while their parent window still exists; destroying the parent first would take
	// their windows down under them.
	DeleteViews();
	Destroy();
}

void CELFView::SetELF(const CELF* elf)
{
	// The tree items refer to the pages' windows, so they are removed before the pages.
	DeleteAllOptions();
	DeleteViews();

	m_elf = elf;
	if(m_elf == nullptr)
	{
		return;
	}

	const HWND container = GetContainer();
	const CELFViewModel model(*m_elf);
	m_headerView = new CELFHeaderView(container, *m_elf);
	m_symbolView = new CELFSymbolView(container, *m_elf);
	// A file claiming 3000 sections gets 1024 pages.
	const unsigned int sectionCount = std::min<unsigned int>(model.GetSectionCount(), MAX_PAGES);
	for(unsigned int i = 0; i < sectionCount; i++)
	{
		m_sectionViews.push_back(new CELFSectionView(container, *m_elf, i));
	}
	const unsigned int programCount = std::min<unsigned int>(model.GetProgramCount(), MAX_PAGES);
	for(unsigned int i = 0; i < programCount; i++)
	{
		m_programViews.push_back(new CELFProgramView(container, *m_elf, i));
	}

	PopulateTree();
	SelectOption(reinterpret_cast<HTREEITEM>(SendMessageW(GetTreeView(), TVM_GETNEXTITEM, TVGN_ROOT, 0)));
}

void CELFView::PopulateTree()
{
	const CELFViewModel model(*m_elf);

	InsertOption(TVI_ROOT, L"Header", m_headerView->m_hWnd);

	HTREEITEM sections = InsertOption(TVI_ROOT, L"Sections", nullptr);
	// Bounded by the pages created, not the header's count, so i is valid for the vector too.
	for(unsigned int i = 0; i < m_sectionViews.size(); i++)
	{
		InsertOption(sections, CELFFieldText::Widen(model.GetSectionTitle(i)).c_str(), m_sectionViews[i]->m_hWnd);
	}
	ExpandOption(sections);

	if(!m_programViews.empty())
	{
		HTREEITEM segments = InsertOption(TVI_ROOT, L"Segments", nullptr);
		for(unsigned int i = 0; i < m_programViews.size(); i++)
		{
			InsertOption(segments, CELFFieldText::Widen(CELFViewModel::GetSegmentTitle(i)).c_str(),
			             m_programViews[i]->m_hWnd);
		}
		ExpandOption(segments);
	}

	// The symbol page exists either way; only its tree item depends on this.
	if(model.HasSymbolsItem())
	{
		InsertOption(TVI_ROOT, L"Symbols", m_symbolView->m_hWnd);
	}
}

// Leaves null pointers and empty vectors, so SetELF and the destructor can both call it.
void CELFView::DeleteViews()
{
	for(auto view : m_programViews)
	{
		delete view;
	}
	m_programViews.clear();
	for(auto view : m_sectionViews)
	{
		delete view;
	}
	m_sectionViews.clear();
	delete m_symbolView;
	m_symbolView = nullptr;
	delete m_headerView;
	m_headerView = nullptr;
}

long CELFView::OnSysCommand(unsigned int command, LPARAM lparam)
{
	return HideOnClose(m_hWnd, command);
}
