/*
 * Shows a CPU context's function tags in a sorted list and edits them through four buttons.
 * SetContext subscribes to the context's tag changes, and Refresh rebuilds the rows from the tags
 * and the current modules. Each row carries its address as item data, which is how selection,
 * renaming, deletion and double clicks get back to the tag. The commands change the tags, refresh
 * the list and then raise OnFunctionsStateChange. Changes made on another thread reach Refresh
 * through a posted message.
 */
#include "ui_win32/debugger/FunctionsView.h"
#include <cstdio>
#include "framework/ELF.h"
#include "framework/LayoutExpression.h"
#include "framework/LayoutStretch.h"
#include "framework/StringConversion.h"
#include "framework/win32/InputBox.h"
#include "framework/win32/LayoutWindow.h"
#include "framework/win32/UserInteraction.h"
#include "mips/HexString.h"
#include "mips/MIPSCpu.h"
#include "ui_win32/debugger/ElfFunctionSymbols.h"
#include "ui_win32/debugger/FunctionGroups.h"
#include "ui_win32/debugger/HexAnswer.h"
#include "ui_win32/debugger/HideOnClose.h"

using namespace Framework;
using namespace Framework::Win32;

namespace
{
	const wchar_t* const CLASS_NAME = L"FunctionsView";
	const DWORD WINDOW_STYLE = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_CLIPCHILDREN;
	// Counted in wide characters; NewFunction cuts a longer name to this.
	const size_t MAX_NAME_LENGTH = 255;
}

CFunctionsView::CFunctionsView(HWND parent)
{
	// A window class is registered once per process, so a later view reuses it.
	if(!DoesWindowClassExist(CLASS_NAME))
	{
		WNDCLASSEXW windowClass;
		FillWindowClass(windowClass, CLASS_NAME);
		RegisterClassExW(&windowClass);
	}
	m_hWnd = CreateWindowExW(WS_EX_MDICHILD, CLASS_NAME, L"Functions", WINDOW_STYLE, CW_USEDEFAULT, CW_USEDEFAULT,
	                         CW_USEDEFAULT, CW_USEDEFAULT, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
	SetClassPtr();
	SetWindowPos(m_hWnd, nullptr, 0, 0, 469, 612, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

	// The controls start at a token size; RefreshLayout gives them their real places once the
	// layout exists.
	const CRect none(0, 0, 1, 1);
	// The sort style makes the list place each inserted row by its text, which Refresh has to
	// allow for.
	m_list = new CListView(none, m_hWnd, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_SORTASCENDING);
	m_list->SetExtendedListViewStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
	m_list->InsertColumn(0, L"Name", 100);
	m_list->InsertColumn(1, L"Address", 100);

	m_newButton = new CButton(none, L"New...", m_hWnd);
	m_renameButton = new CButton(none, L"Rename...", m_hWnd);
	m_deleteButton = new CButton(none, L"Delete", m_hWnd);
	m_loadElfSymbolsButton = new CButton(none, L"Load ELF symbols", m_hWnd);
	// There is no executable until SetELF supplies one.
	m_loadElfSymbolsButton->Enable(false);

	// The layout owns the list and the buttons from here on.
	m_layout =
	    VerticalLayoutContainer(LayoutExpression(CLayoutWindow::CreateCustom(1, 1, 1, 1, m_list, true)) +
	                            HorizontalLayoutContainer(LayoutExpression(CLayoutStretch::Create()) +
	                                                      CLayoutWindow::CreateFixed(100, 23, m_newButton) +
	                                                      CLayoutWindow::CreateFixed(100, 23, m_renameButton) +
	                                                      CLayoutWindow::CreateFixed(100, 23, m_deleteButton) +
	                                                      CLayoutWindow::CreateFixed(100, 23, m_loadElfSymbolsButton)))
	        .GetLayoutObject();
	RefreshLayout();
}

CFunctionsView::~CFunctionsView()
{
	// Disconnected first, so a tag change can't refresh a view that is being torn down.
	m_tagListConnection.disconnect();
	if(IsWindow())
	{
		Destroy();
	}
	// Releases the controls after the window is gone, so a message handled during Destroy still
	// finds them.
	m_layout.reset();
}

CListView& CFunctionsView::GetList()
{
	return *m_list;
}

CButton& CFunctionsView::GetNewButton()
{
	return *m_newButton;
}

CButton& CFunctionsView::GetRenameButton()
{
	return *m_renameButton;
}

CButton& CFunctionsView::GetDeleteButton()
{
	return *m_deleteButton;
}

CButton& CFunctionsView::GetLoadElfSymbolsButton()
{
	return *m_loadElfSymbolsButton;
}

void CFunctionsView::EnableLoadElfSymbols(bool enabled)
{
	m_loadElfSymbolsButton->Enable(enabled);
}

void CFunctionsView::SetELF(const CELF* elf)
{
	m_elf = elf;
	EnableLoadElfSymbols(elf != nullptr);
}

const CELF* CFunctionsView::GetELF() const
{
	return m_elf;
}

void CFunctionsView::SetContext(CMIPSCpu* context, const ModuleListProvider& moduleListProvider)
{
	// The old context must stop triggering refreshes before the new one takes its place.
	m_tagListConnection.disconnect();
	m_context = context;
	m_moduleListProvider = moduleListProvider;
	if(m_context)
	{
		m_tagListConnection = m_context->functions.OnTagListChange.connect([this]() { OnTagListChange(); });
	}
	Refresh();
}

void CFunctionsView::OnTagListChange()
{
	// Tags may change from a thread other than the window's (a state load);
	// the list is rebuilt on the window's own thread.
	if(GetWindowThreadProcessId(m_hWnd, nullptr) == GetCurrentThreadId())
	{
		Refresh();
	}
	else
	{
		// Posted rather than sent, so the changing thread doesn't wait for the rebuild;
		// OnDefaultMessage picks it up.
		PostMessageW(m_hWnd, WM_REFRESH_FUNCTIONS, 0, 0);
	}
}

void CFunctionsView::Refresh()
{
	// Drawing is off during the rebuild to avoid repainting per row. Every path must reach the
	// matching TRUE below; an early return here would leave the list frozen.
	SendMessageW(m_list->m_hWnd, WM_SETREDRAW, FALSE, 0);
	SendMessageW(m_list->m_hWnd, LVM_DELETEALLITEMS, 0, 0);
	if(m_context)
	{
		// Kept in a member because GetFunctionGroupId looks addresses up in this same list while
		// the rows are added.
		m_modules = m_moduleListProvider ? m_moduleListProvider() : MipsModuleList();
		const bool grouped = !m_modules.empty();
		if(grouped)
		{
			InitializeModuleGroups();
		}
		else
		{
			// Grouping may still be on from an earlier refresh that had modules.
			SendMessageW(m_list->m_hWnd, LVM_ENABLEGROUPVIEW, FALSE, 0);
		}

		const CMIPSTags& tags = m_context->functions;
		for(auto tag = tags.GetTagsBegin(); tag != tags.GetTagsEnd(); ++tag)
		{
			const std::wstring name = MultiByteToWide(tag->second);
			LVITEMW item = {};
			item.mask = LVIF_TEXT | LVIF_PARAM;
			// Only a nominal position, since the list sorts on insertion.
			item.iItem = m_list->GetItemCount();
			// The structure wants a non-const pointer, but the list only copies the text; name
			// outlives the call.
			item.pszText = const_cast<wchar_t*>(name.c_str());
			item.lParam = static_cast<LPARAM>(tag->first);
			if(grouped)
			{
				item.mask |= LVIF_GROUPID;
				item.iGroupId = static_cast<int>(GetFunctionGroupId(tag->first));
			}
			SendMessageW(m_list->m_hWnd, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
		}

		// The list has sorted the rows by name: the addresses follow them.
		const int count = m_list->GetItemCount();
		// If the tags give "main" and then "abort", "abort" becomes row 0 and pushes "main" to row
		// 1. Writing addresses during insertion could therefore hit the wrong row, so each is
		// taken from the sorted row's item data.
		for(int row = 0; row < count; row++)
		{
			const auto address = static_cast<uint32_t>(m_list->GetItemData(row));
			m_list->SetItemText(row, 1, L"0x" + FormatHexWide(address, 8));
		}
	}
	SendMessageW(m_list->m_hWnd, WM_SETREDRAW, TRUE, 0);
	InvalidateRect(m_list->m_hWnd, nullptr, TRUE);
}

void CFunctionsView::InitializeModuleGroups()
{
	// Groups survive the deletion of items, so without this a second refresh would insert the same
	// ids again.
	SendMessageW(m_list->m_hWnd, LVM_REMOVEALLGROUPS, 0, 0);
	SendMessageW(m_list->m_hWnd, LVM_ENABLEGROUPVIEW, TRUE, 0);
	// The ids must match what CFunctionGroups::GetGroupId returns, 1 here and the module's begin
	// below, or rows would name a group that doesn't exist.
	m_list->InsertGroup(L"Global", CFunctionGroups::GLOBAL_GROUP_ID);
	for(const auto& module : m_modules)
	{
		m_list->InsertGroup(MultiByteToWide(module.name).c_str(), static_cast<int>(module.begin));
	}
}

uint32_t CFunctionsView::GetFunctionGroupId(uint32_t address) const
{
	return CFunctionGroups::GetGroupId(m_modules, address);
}

bool CFunctionsView::GetSelectedAddress(uint32_t& address) const
{
	const int row = m_list->GetSelection();
	// A negative row means no selection; address is then left untouched.
	if(row < 0)
	{
		return false;
	}
	address = static_cast<uint32_t>(m_list->GetItemData(row));
	return true;
}

void CFunctionsView::NewFunction()
{
	if(!m_context)
	{
		return;
	}
	std::wstring name;
	{
		CInputBox nameBox(L"New Function", L"New Function Name:", L"");
		const wchar_t* answer = nameBox.GetValue(m_hWnd);
		if(!answer)
		{
			return;
		}
		// Copied before the input box goes out of scope, so the name doesn't depend on the box's
		// storage.
		name.assign(answer);
	}
	if(name.size() > MAX_NAME_LENGTH)
	{
		name.resize(MAX_NAME_LENGTH);
	}
	CInputBox addressBox(L"New Function", L"New Function Address:", L"00000000");
	const wchar_t* answer = addressBox.GetValue(m_hWnd);
	if(!answer)
	{
		return;
	}
	// An answer that is not hexadecimal is refused like a misaligned one.
	const auto address = ParseHexAnswer(answer);
	// Instructions are 4 bytes long, so the low two bits must be clear: 0x00100004 is accepted,
	// while 0x00100006 leaves 2 and is refused.
	if(!address || (*address & 3) != 0)
	{
		CUserInteraction::GetInstance().ShowMessageBox(m_hWnd, L"Invalid address.", nullptr, MB_ICONERROR);
		return;
	}
	m_context->functions.InsertTag(*address, WideToMultiByte(name).c_str());
	// The list is brought up to date before listeners are told, so they can read it from their
	// handlers.
	Refresh();
	OnFunctionsStateChange();
}

void CFunctionsView::RenameFunction()
{
	uint32_t address = 0;
	if(!m_context || !GetSelectedAddress(address))
	{
		return;
	}
	// The tag may have gone since the row was filled, for example while a posted refresh is still
	// waiting.
	const char* current = m_context->functions.Find(address);
	if(!current)
	{
		return;
	}
	CInputBox nameBox(L"Rename Function", L"New Function Name:", MultiByteToWide(current).c_str());
	const wchar_t* answer = nameBox.GetValue(m_hWnd);
	if(!answer)
	{
		return;
	}
	// Inserting at the existing address replaces the name; the address itself can't be edited
	// here.
	m_context->functions.InsertTag(address, WideToMultiByte(answer).c_str());
	Refresh();
	OnFunctionsStateChange();
}

void CFunctionsView::DeleteFunction()
{
	uint32_t address = 0;
	if(!m_context || !GetSelectedAddress(address))
	{
		return;
	}
	if(CUserInteraction::GetInstance().ShowMessageBox(m_hWnd, L"Delete this function?", nullptr,
	                                                  MB_ICONQUESTION | MB_YESNO) != IDYES)
	{
		return;
	}
	// A null name asks for the tag's removal.
	m_context->functions.InsertTag(address, nullptr);
	Refresh();
	OnFunctionsStateChange();
}

void CFunctionsView::LoadElfSymbols()
{
	if(!m_context || !m_elf)
	{
		return;
	}
	const auto symbols = CElfFunctionSymbols::Read(*m_elf);
	// Without a symbol table nothing changes and no signal is raised; a table with no functions
	// still goes on to refresh and signal.
	if(!symbols)
	{
		return;
	}
	// In table order, so a later symbol at the same address wins.
	for(const auto& symbol : *symbols)
	{
		m_context->functions.InsertTag(symbol.address, symbol.name.c_str());
	}
	Refresh();
	OnFunctionsStateChange();
	printf("FunctionsView: Symbolic information found and loaded.\r\n");
}

void CFunctionsView::RefreshLayout()
{
	// Size messages arrive while the constructor is still creating the window, before there is a
	// layout or a list.
	if(!m_layout)
	{
		return;
	}
	const CRect client = GetClientRect();
	m_layout->SetRect(client.Left() + 10, client.Top() + 10, client.Right() - 10, client.Bottom() - 10);
	m_layout->ApplyGeometry();
	InvalidateRect(m_hWnd, nullptr, TRUE);

	// Measured after the layout has resized the list. A width of 301 gives columns of 200 and 100;
	// rounding down keeps their sum within the list.
	const int width = m_list->GetClientRect().Width();
	SendMessageW(m_list->m_hWnd, LVM_SETCOLUMNWIDTH, 0, width * 2 / 3);
	SendMessageW(m_list->m_hWnd, LVM_SETCOLUMNWIDTH, 1, width / 3);
}

// Returns 0 for a click it handled and 1 to leave the message to default processing. Menu commands
// come without a control handle.
long CFunctionsView::OnCommand(unsigned short, unsigned short notifyCode, HWND control)
{
	if(!control || notifyCode != BN_CLICKED)
	{
		return 1;
	}
	if(control == m_newButton->m_hWnd)
	{
		NewFunction();
	}
	else if(control == m_renameButton->m_hWnd)
	{
		RenameFunction();
	}
	else if(control == m_deleteButton->m_hWnd)
	{
		DeleteFunction();
	}
	else if(control == m_loadElfSymbolsButton->m_hWnd)
	{
		LoadElfSymbols();
	}
	else
	{
		return 1;
	}
	return 0;
}

LRESULT CFunctionsView::OnNotify(WPARAM, NMHDR* header)
{
	if(!header || header->hwndFrom != m_list->m_hWnd || header->code != NM_DBLCLK)
	{
		return 0;
	}
	const int row = static_cast<int>(SendMessageW(m_list->m_hWnd, LVM_GETSELECTIONMARK, 0, 0));
	// A mark of -1 means there is no row to report.
	if(row >= 0)
	{
		OnFunctionDblClick(static_cast<uint32_t>(m_list->GetItemData(row)));
	}
	return 0;
}

long CFunctionsView::OnSize(unsigned int, unsigned int, unsigned int)
{
	RefreshLayout();
	return 1;
}

long CFunctionsView::OnSysCommand(unsigned int command, LPARAM)
{
	return HideOnClose(m_hWnd, command);
}

// Runs on the window's own thread, which makes the posted refresh safe to carry out directly.
LRESULT CFunctionsView::OnDefaultMessage(UINT message, WPARAM wparam, LPARAM lparam)
{
	if(message == WM_REFRESH_FUNCTIONS)
	{
		Refresh();
		return 0;
	}
	return CMDIChild::OnDefaultMessage(message, wparam, lparam);
}
