/*
 * Hosts four register pages over one CPU context in an MDI child window, with a tab strip below
 * them. The constructor builds the pages hidden, adds the tabs, selects the first page and only
 * then listens for tab changes, which lead to SelectPage. SelectPage swaps the shown page, and
 * RefreshLayout sizes just that one, so a hidden page gets its new size when it is next selected.
 */
#include "ui_win32/debugger/RegViewWnd.h"
#include "ui_win32/debugger/HideOnClose.h"
#include "ui_win32/debugger/NiceTabs.h"
#include "ui_win32/debugger/RegViewFPU.h"
#include "ui_win32/debugger/RegViewGeneral.h"
#include "ui_win32/debugger/RegViewSCU.h"
#include "ui_win32/debugger/RegViewVU.h"
#include <algorithm>

using namespace Framework::Win32;

namespace
{
	const wchar_t* const CLASSNAME = L"CRegViewWnd";
}

CRegViewWnd::CRegViewWnd(HWND parent, CVirtualMachine& virtualMachine, CMIPSCpu* context)
{
	// A window class is registered once per process, so a second register window reuses the first
	// one's.
	if(!DoesWindowClassExist(CLASSNAME))
	{
		WNDCLASSEXW windowClass;
		FillWindowClass(windowClass, CLASSNAME);
		RegisterClassExW(&windowClass);
	}
	m_hWnd = CreateWindowExW(WS_EX_MDICHILD, CLASSNAME, L"Registers",
	                         WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_CLIPCHILDREN, CW_USEDEFAULT,
	                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent, nullptr, GetModuleHandleW(nullptr),
	                         nullptr);
	SetClassPtr();

	const RECT pageRect = {0, 0, 320, 240};
	m_pages[PAGE_GENERAL] = std::make_unique<CRegViewGeneral>(m_hWnd, pageRect, virtualMachine, context);
	m_pages[PAGE_SCU] = std::make_unique<CRegViewSCU>(m_hWnd, pageRect, virtualMachine, context);
	m_pages[PAGE_FPU] = std::make_unique<CRegViewFPU>(m_hWnd, pageRect, virtualMachine, context);
	m_pages[PAGE_VU] = std::make_unique<CRegViewVU>(m_hWnd, pageRect, virtualMachine, context);
	// SelectPage switches off only the page in m_current, which is still null here, so all four
	// have to start hidden and disabled.
	for(auto& page : m_pages)
	{
		page->Enable(false);
		page->Show(SW_HIDE);
	}

	const RECT tabRect = {0, 0, 1, TAB_HEIGHT};
	m_tabs = std::make_unique<CNiceTabs>(m_hWnd, tabRect);
	// The tab ids are the PAGE values, so the id the strip reports can index m_pages directly.
	m_tabs->InsertTab(L"General", PAGE_GENERAL);
	m_tabs->InsertTab(L"SCU", PAGE_SCU);
	m_tabs->InsertTab(L"FPU", PAGE_FPU);
	m_tabs->InsertTab(L"VU", PAGE_VU);

	SelectPage(PAGE_GENERAL);
	m_tabChangeConnection = m_tabs->OnTabChange.connect([this](uint32_t id) { OnTabChange(id); });
	RefreshLayout();
}

CRegViewWnd::~CRegViewWnd()
{
	// Disconnected first, so that taking the strip down can't call SelectPage on pages that are
	// going away.
	m_tabChangeConnection.disconnect();
	// The children go before the window they live in.
	m_tabs.reset();
	for(auto& page : m_pages)
	{
		page.reset();
	}
	Destroy();
}

CRegViewPage* CRegViewWnd::GetPage(unsigned int id) const
{
	return (id < PAGE_COUNT) ? m_pages[id].get() : nullptr;
}

CRegViewPage* CRegViewWnd::GetCurrentPage() const
{
	return m_current;
}

CNiceTabs& CRegViewWnd::GetTabs() const
{
	return *m_tabs;
}

void CRegViewWnd::SelectPage(unsigned int id)
{
	if(id >= PAGE_COUNT)
	{
		return;
	}
	if(m_current)
	{
		m_current->Enable(false);
		m_current->Show(SW_HIDE);
	}
	m_current = m_pages[id].get();
	m_current->Enable(true);
	m_current->Show(SW_SHOW);
	m_current->SetFocus();
	RefreshLayout();
}

void CRegViewWnd::OnTabChange(uint32_t id)
{
	SelectPage(id);
}

void CRegViewWnd::RefreshLayout()
{
	if(!m_tabs)
	{
		return;
	}
	RECT client = {};
	::GetClientRect(m_hWnd, &client);
	const int width = client.right - client.left;
	const int height = client.bottom - client.top;
	if(m_current)
	{
		// A client 300 high gives the page 279 and puts the strip at y 279; below 21 the page
		// height is held at 0.
		SetWindowPos(*m_current, nullptr, 0, 0, width, std::max(height - TAB_HEIGHT, 0),
		             SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
	}
	SetWindowPos(*m_tabs, nullptr, 0, height - TAB_HEIGHT, width, TAB_HEIGHT, SWP_NOZORDER | SWP_NOACTIVATE);
}

long CRegViewWnd::OnSize(unsigned int, unsigned int, unsigned int)
{
	RefreshLayout();
	return 1;
}

long CRegViewWnd::OnSysCommand(unsigned int command, LPARAM)
{
	return HideOnClose(m_hWnd, command);
}
