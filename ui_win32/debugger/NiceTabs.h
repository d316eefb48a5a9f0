#pragma once

#include <boost/signals2.hpp>
#include <cstdint>
#include <string>
#include <vector>
#include "framework/win32/CustomDrawn.h"

// A flat tab strip drawn by hand, with a close box for tabs that may be
// closed. The register window puts its page names here.
class CNiceTabs : public Framework::Win32::CCustomDrawn
{
public:
	enum : uint32_t
	{
		TAB_FLAG_UNDELETEABLE = 1,
	};

	typedef boost::signals2::signal<void(uint32_t)> TabChangeSignal;

	CNiceTabs(HWND parent, const RECT& rect);
	~CNiceTabs() override;

	// Appends a tab that cannot be closed.
	void InsertTab(const wchar_t* caption, uint32_t id);

	unsigned int GetTabCount() const;
	unsigned int GetSelectedIndex() const;
	// The left edge and width of a tab, in client coordinates.
	int GetTabX(unsigned int index) const;
	int GetTabWidth(unsigned int index) const;

	TabChangeSignal OnTabChange;

protected:
	void Paint(HDC deviceContext) override;
	long OnLeftButtonUp(int x, int y) override;
	long OnLeftButtonDown(int x, int y) override;
	long OnMouseMove(WPARAM keys, int x, int y) override;
	long OnMouseLeave() override;

private:
	struct TAB
	{
		std::wstring caption;
		int captionWidth;
		uint32_t flags;
		uint32_t id;
	};

	static HFONT CreateTabFont();
	bool IsOverCloseBox(int x, int y) const;
	void Invalidate();

	std::vector<TAB> m_tabs;
	unsigned int m_selected = 0;
	bool m_closeHover = false;
	bool m_closePressed = false;
	bool m_trackingLeave = false;
	HBITMAP m_closeLight = nullptr;
	HBITMAP m_closeDark = nullptr;
};
