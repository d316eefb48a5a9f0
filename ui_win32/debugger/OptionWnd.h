#pragma once

#include <windows.h>
#include <commctrl.h>
#include <memory>
#include "framework/HorizontalLayout.h"
#include "framework/win32/LayoutWindow.h"
#include "framework/win32/Static.h"
#include "framework/win32/TreeView.h"

// A window with a tree of pages on the left and the page area on the right;
// selecting an item shows the page it carries. The pages are children of
// the page area and are owned by the derived window.
template <typename BaseWindowType> class COptionWnd : public BaseWindowType
{
public:
	COptionWnd(HWND parent, const wchar_t* title)
	{
		const wchar_t* const className = L"OptionWindow";
		if(!Framework::Win32::CWindow::DoesWindowClassExist(className))
		{
			WNDCLASSEXW windowClass;
			Framework::Win32::CWindow::FillWindowClass(windowClass, className);
			windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
			RegisterClassExW(&windowClass);
		}
		this->m_hWnd = CreateWindowExW(
		    WS_EX_MDICHILD, className, title,
		    WS_CHILD | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_CLIPCHILDREN, CW_USEDEFAULT,
		    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
		this->SetClassPtr();

		const RECT noRect = {0, 0, 1, 1};
		m_treeView = new Framework::Win32::CTreeView(noRect, this->m_hWnd);
		m_frame = new Framework::Win32::CStatic(noRect, this->m_hWnd);

		auto layout = Framework::CHorizontalLayout::Create(5);
		layout->AppendObject(Framework::Win32::CLayoutWindow::CreateCustom(25, 20, 1, 0, m_treeView, false));
		layout->AppendObject(Framework::Win32::CLayoutWindow::CreateCustom(75, 20, 3, 0, m_frame, true));
		m_layout = layout;

		RefreshLayout();
	}

	~COptionWnd() override
	{
		// The layout owns the tree and the page area objects.
		m_layout.reset();
	}

	HWND GetTreeView() const
	{
		return m_treeView->m_hWnd;
	}

	// The page area, parent of every page.
	HWND GetContainer() const
	{
		return m_frame->m_hWnd;
	}

protected:
	// Appends an item at the end of the parent's level (TVI_ROOT for a root).
	HTREEITEM InsertOption(HTREEITEM parent, const wchar_t* title, HWND page)
	{
		TVINSERTSTRUCTW insert = {};
		insert.hParent = parent;
		insert.hInsertAfter = TVI_LAST;
		insert.item.mask = TVIF_TEXT | TVIF_PARAM;
		insert.item.pszText = const_cast<wchar_t*>(title);
		insert.item.lParam = reinterpret_cast<LPARAM>(page);
		return reinterpret_cast<HTREEITEM>(
		    SendMessageW(GetTreeView(), TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
	}

	void ExpandOption(HTREEITEM item)
	{
		SendMessageW(GetTreeView(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
	}

	void SelectOption(HTREEITEM item)
	{
		SendMessageW(GetTreeView(), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
	}

	void DeleteAllOptions()
	{
		// The selection change this raises hides the page that was shown.
		SendMessageW(GetTreeView(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
	}

	HWND GetSelectedPage() const
	{
		auto item = reinterpret_cast<HTREEITEM>(SendMessageW(GetTreeView(), TVM_GETNEXTITEM, TVGN_CARET, 0));
		return GetItemPage(item);
	}

	LRESULT OnNotify(WPARAM wparam, NMHDR* header) override
	{
		if(header != nullptr && header->hwndFrom == GetTreeView() &&
		   (header->code == TVN_SELCHANGEDW || header->code == TVN_SELCHANGEDA))
		{
			// Both forms carry the item parameters at the same place.
			auto change = reinterpret_cast<NMTREEVIEWW*>(header);
			SwitchPage(reinterpret_cast<HWND>(change->itemOld.lParam), reinterpret_cast<HWND>(change->itemNew.lParam));
			return 0;
		}
		return BaseWindowType::OnNotify(wparam, header);
	}

	long OnSize(unsigned int type, unsigned int width, unsigned int height) override
	{
		RefreshLayout();
		// The MDI child's default processing keeps the frame's menu right.
		return 1;
	}

	void SwitchPage(HWND oldPage, HWND newPage)
	{
		if(oldPage != nullptr && ::IsWindow(oldPage))
		{
			ShowWindow(oldPage, SW_HIDE);
			EnableWindow(oldPage, FALSE);
		}
		if(newPage != nullptr && ::IsWindow(newPage))
		{
			FitPage(newPage);
			EnableWindow(newPage, TRUE);
			ShowWindow(newPage, SW_SHOW);
		}
	}

	void RefreshLayout()
	{
		if(m_layout == nullptr)
		{
			return;
		}
		RECT client = {};
		::GetClientRect(this->m_hWnd, &client);
		m_layout->SetRect(client.left, client.top, client.right, client.bottom);
		m_layout->ApplyGeometry();
		HWND page = GetSelectedPage();
		if(page != nullptr && ::IsWindow(page))
		{
			FitPage(page);
		}
		RedrawWindow(this->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_ERASE);
	}

private:
	HWND GetItemPage(HTREEITEM item) const
	{
		if(item == nullptr)
		{
			return nullptr;
		}
		TVITEMW data = {};
		data.mask = TVIF_PARAM | TVIF_HANDLE;
		data.hItem = item;
		if(!SendMessageW(GetTreeView(), TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data)))
		{
			return nullptr;
		}
		return reinterpret_cast<HWND>(data.lParam);
	}

	void FitPage(HWND page)
	{
		RECT area = {};
		::GetClientRect(GetContainer(), &area);
		SetWindowPos(page, nullptr, 0, 0, area.right, area.bottom, SWP_NOZORDER);
		UpdateWindow(page);
	}

	Framework::Win32::CTreeView* m_treeView = nullptr;
	Framework::Win32::CStatic* m_frame = nullptr;
	Framework::LayoutObjectPtr m_layout;
};
