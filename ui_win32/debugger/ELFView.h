#pragma once

#include <vector>
#include "framework/win32/MDIChild.h"
#include "ui_win32/debugger/OptionWnd.h"

class CELF;
class CELFHeaderView;
class CELFSectionView;
class CELFProgramView;
class CELFSymbolView;

// The debugger's "ELF File Viewer": header, sections, segments and symbols
// of the executable the EE kernel has loaded. Created hidden; its close box
// hides it.
class CELFView : public COptionWnd<Framework::Win32::CMDIChild>
{
public:
	// Pages of each kind: a file may claim up to 65535 sections and as many
	// segments, and a window each would exhaust the window handles. Sections
	// and segments past the limit are left out of the tree; the header page
	// still gives the file's counts.
	enum
	{
		MAX_PAGES = 1024,
	};

	// parent: the debugger's MDI client.
	explicit CELFView(HWND parent);
	~CELFView() override;

	// Replaces what is shown; null clears the viewer. The ELF must outlive
	// the viewer's use of it: clear the viewer before dropping it.
	void SetELF(const CELF* elf);

protected:
	long OnSysCommand(unsigned int command, LPARAM lparam) override;

private:
	void PopulateTree();
	void DeleteViews();

	const CELF* m_elf = nullptr;
	CELFHeaderView* m_headerView = nullptr;
	CELFSymbolView* m_symbolView = nullptr;
	std::vector<CELFSectionView*> m_sectionViews;
	std::vector<CELFProgramView*> m_programViews;
};
