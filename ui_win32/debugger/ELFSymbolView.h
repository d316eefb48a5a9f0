#pragma once

#include "framework/win32/Window.h"

class CELF;

namespace Framework
{
	namespace Win32
	{
		class CListView;
	}
}

// The ELF viewer's page for the symbol table, a report list.
class CELFSymbolView : public Framework::Win32::CWindow
{
public:
	CELFSymbolView(HWND parent, const CELF& elf);
	~CELFSymbolView() override;

	HWND GetListView() const;

protected:
	long OnSize(unsigned int type, unsigned int width, unsigned int height) override;

private:
	void PopulateList();
	void RefreshLayout();

	const CELF& m_elf;
	Framework::Win32::CListView* m_listView = nullptr;
};
