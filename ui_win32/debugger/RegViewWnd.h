#pragma once

#include <boost/signals2.hpp>
#include <cstdint>
#include <memory>
#include "framework/win32/MDIChild.h"

class CMIPSCpu;
class CVirtualMachine;
class CRegViewPage;
class CNiceTabs;

// The "Registers" window of a debugger view: four pages of register text
// (General, SCU, FPU, VU) over one CPU context, chosen by the tab strip
// along its bottom.
class CRegViewWnd : public Framework::Win32::CMDIChild
{
public:
	enum PAGE : unsigned int
	{
		PAGE_GENERAL = 0,
		PAGE_SCU = 1,
		PAGE_FPU = 2,
		PAGE_VU = 3,
		PAGE_COUNT = 4,
	};

	CRegViewWnd(HWND parent, CVirtualMachine& virtualMachine, CMIPSCpu* context);
	~CRegViewWnd() override;

	void SelectPage(unsigned int id);
	CRegViewPage* GetPage(unsigned int id) const;
	CRegViewPage* GetCurrentPage() const;
	CNiceTabs& GetTabs() const;

protected:
	long OnSize(unsigned int type, unsigned int width, unsigned int height) override;
	long OnSysCommand(unsigned int command, LPARAM lparam) override;

private:
	enum
	{
		TAB_HEIGHT = 21,
	};

	void OnTabChange(uint32_t id);
	void RefreshLayout();

	std::unique_ptr<CRegViewPage> m_pages[PAGE_COUNT];
	CRegViewPage* m_current = nullptr;
	std::unique_ptr<CNiceTabs> m_tabs;
	boost::signals2::scoped_connection m_tabChangeConnection;
};
