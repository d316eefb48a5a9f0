#pragma once

#include <boost/signals2/signal.hpp>
#include <cstdint>
#include <map>
#include <string>
#include "framework/win32/ListView.h"
#include "framework/win32/MDIChild.h"
#include "framework/win32/ToolBar.h"

// "OS Events": a virtual list of recorded kernel events. Nothing records
// events yet, so it shows an empty list; "Refresh" forgets what there is.
class COsEventViewWnd : public Framework::Win32::CMDIChild
{
public:
	struct OSEVENT
	{
		uint32_t threadId = 0;
		std::wstring description;
		uint32_t address = 0;
	};
	typedef std::map<uint32_t, OSEVENT> EventMap;

	enum : unsigned short
	{
		COMMAND_REFRESH = 57007,
	};

	explicit COsEventViewWnd(HWND parent);
	~COsEventViewWnd() override;

	Framework::Win32::CListView& GetList();
	Framework::Win32::CToolBar& GetToolBar();
	const EventMap& GetEvents() const;

	// The address of a double-clicked event.
	boost::signals2::signal<void(uint32_t)> OnEventDblClick;

protected:
	long OnCommand(unsigned short id, unsigned short notifyCode, HWND control) override;
	LRESULT OnNotify(WPARAM wparam, NMHDR* header) override;
	long OnSize(unsigned int type, unsigned int width, unsigned int height) override;
	long OnSysCommand(unsigned int command, LPARAM lparam) override;

private:
	void RefreshLayout();
	void GetDisplayInfo(LVITEMW& item) const;

	EventMap m_events;
	Framework::Win32::CListView* m_list = nullptr;
	Framework::Win32::CToolBar* m_toolBar = nullptr;
};
