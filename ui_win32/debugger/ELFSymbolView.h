#pragma once

#include <memory>
#include "framework/win32/Window.h"
#include "ui_win32/debugger/ELFViewModel.h"

class CELF;

namespace Framework
{
	namespace Win32
	{
		class CListView;
	}
}

// The ELF viewer's page for the symbol table, a report list. The list
// asks for its texts row by row, so a large table costs nothing until shown.
class CELFSymbolView : public Framework::Win32::CWindow
{
public:
	CELFSymbolView(HWND parent, const CELF& elf);
	~CELFSymbolView() override;

	HWND GetListView() const;

protected:
	long OnSize(unsigned int type, unsigned int width, unsigned int height) override;
	LRESULT OnNotify(WPARAM wparam, NMHDR* header) override;

private:
	void PopulateList();
	void RefreshLayout();

	const CELF& m_elf;
	CELFViewModel m_model;
	Framework::Win32::CListView* m_listView = nullptr;
};
