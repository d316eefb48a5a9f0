/*
 * Draws a strip of tabs with a close box at the right end and raises OnTabChange with a tab's id
 * when one is clicked or the selected one is closed. The tabs lie in a vector and the selection is
 * an index into it. Mouse moves keep the hover and pressed flags, which Paint shows and the button
 * handlers act on. Painting and hit testing each walk the tabs from x = 4 by the same widths, so
 * these must stay in step.
 */
#include "ui_win32/debugger/NiceTabs.h"
#include "ui_win32/resource.h"

using namespace Framework::Win32;

namespace
{
	const wchar_t* const CLASSNAME = L"CNiceTabs";
	const COLORREF BACKGROUND = RGB(247, 243, 233);
	const COLORREF SELECTED = RGB(212, 208, 200);
	const COLORREF GREY = RGB(128, 128, 128);

	void Line(HDC deviceContext, COLORREF colour, int x1, int y1, int x2, int y2)
	{
		HPEN pen = CreatePen(PS_SOLID, 1, colour);
		HGDIOBJ oldPen = SelectObject(deviceContext, pen);
		MoveToEx(deviceContext, x1, y1, nullptr);
		// LineTo leaves out the end point, so a line from 0 to width covers pixels 0 to width - 1.
		LineTo(deviceContext, x2, y2);
		SelectObject(deviceContext, oldPen);
		DeleteObject(pen);
	}
}

CNiceTabs::CNiceTabs(HWND parent, const RECT& rect)
{
	if(!DoesWindowClassExist(CLASSNAME))
	{
		WNDCLASSEXW windowClass;
		FillWindowClass(windowClass, CLASSNAME);
		// Paint covers the whole client area, so no background erase is wanted.
		windowClass.hbrBackground = nullptr;
		RegisterClassExW(&windowClass);
	}
	HINSTANCE instance = GetModuleHandleW(nullptr);
	m_closeLight = LoadBitmapW(instance, MAKEINTRESOURCEW(IDB_TABCLOSE_LIGHT));
	m_closeDark = LoadBitmapW(instance, MAKEINTRESOURCEW(IDB_TABCLOSE_DARK));
	Create(0, CLASSNAME, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent);
}

CNiceTabs::~CNiceTabs()
{
	// The window goes first, so that no paint can use the bitmaps once they are deleted.
	Destroy();
	if(m_closeLight)
	{
		DeleteObject(m_closeLight);
	}
	if(m_closeDark)
	{
		DeleteObject(m_closeDark);
	}
}

HFONT CNiceTabs::CreateTabFont()
{
	return CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
	                   CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, L"Tahoma");
}

void CNiceTabs::InsertTab(const wchar_t* caption, uint32_t id)
{
	TAB tab;
	tab.caption = caption;
	tab.flags = TAB_FLAG_UNDELETEABLE;
	tab.id = id;
	HDC deviceContext = GetDC(m_hWnd);
	HFONT font = CreateTabFont();
	HGDIOBJ oldFont = SelectObject(deviceContext, font);
	SIZE size = {};
	// Measured once with the font Paint uses; a different font there would make the stored widths
	// wrong.
	GetTextExtentPoint32W(deviceContext, tab.caption.c_str(), static_cast<int>(tab.caption.size()), &size);
	SelectObject(deviceContext, oldFont);
	DeleteObject(font);
	ReleaseDC(m_hWnd, deviceContext);
	tab.captionWidth = size.cx;
	m_tabs.push_back(tab);
	Invalidate();
}

unsigned int CNiceTabs::GetTabCount() const
{
	return static_cast<unsigned int>(m_tabs.size());
}

unsigned int CNiceTabs::GetSelectedIndex() const
{
	return m_selected;
}

int CNiceTabs::GetTabWidth(unsigned int index) const
{
	// The caption starts 24 pixels into the tab, which leaves 5 after it. A caption 60 wide makes
	// a tab of 89; an index past the end gives 0.
	return (index < m_tabs.size()) ? m_tabs[index].captionWidth + 29 : 0;
}

int CNiceTabs::GetTabX(unsigned int index) const
{
	int x = 4;
	for(unsigned int i = 0; i < index && i < m_tabs.size(); i++)
	{
		x += GetTabWidth(i);
	}
	return x;
}

void CNiceTabs::Invalidate()
{
	// No erase is asked for, since Paint redraws everything.
	InvalidateRect(m_hWnd, nullptr, FALSE);
}

bool CNiceTabs::IsOverCloseBox(int x, int y) const
{
	const int width = GetClientRect().Width();
	// In a strip 300 wide this is x 284 to 292 and y 8 to 15, both ends included, around the
	// bitmap drawn at (284, 8).
	return (x >= width - 16) && (x <= width - 8) && (y >= 8) && (y <= 15);
}

void CNiceTabs::Paint(HDC deviceContext)
{
	RECT client = {};
	::GetClientRect(m_hWnd, &client);
	const int width = client.right - client.left;
	HBRUSH background = CreateSolidBrush(BACKGROUND);
	FillRect(deviceContext, &client, background);
	DeleteObject(background);
	Line(deviceContext, RGB(0, 0, 0), 0, 0, width, 0);

	HFONT font = CreateTabFont();
	HGDIOBJ oldFont = SelectObject(deviceContext, font);
	SetBkMode(deviceContext, TRANSPARENT);
	int x = 4;
	for(unsigned int i = 0; i < m_tabs.size(); i++)
	{
		const TAB& tab = m_tabs[i];
		const int w = tab.captionWidth + 29;
		if(i == m_selected)
		{
			RECT face = {x, 0, x + w, 19};
			HBRUSH brush = CreateSolidBrush(SELECTED);
			FillRect(deviceContext, &face, brush);
			DeleteObject(brush);
			Line(deviceContext, RGB(0, 0, 0), x, 19, x + w, 19);
			Line(deviceContext, RGB(0, 0, 0), x + w, 0, x + w, 20);
			Line(deviceContext, RGB(255, 255, 255), x, 0, x, 19);
			SetTextColor(deviceContext, RGB(0, 0, 0));
		}
		else
		{
			SetTextColor(deviceContext, GREY);
			// The tab just left of the selected one gets no separator, because the selected face
			// draws its own left edge there.
			if(i + 1 != m_selected)
			{
				Line(deviceContext, GREY, x + w - 1, 3, x + w - 1, 17);
			}
		}
		TextOutW(deviceContext, x + 24, 4, tab.caption.c_str(), static_cast<int>(tab.caption.size()));
		x += w;
	}
	SelectObject(deviceContext, oldFont);
	DeleteObject(font);

	// The close box acts on the selected tab, so it appears only when that tab may be deleted.
	if(m_selected < m_tabs.size() && (m_tabs[m_selected].flags & TAB_FLAG_UNDELETEABLE) == 0 && m_closeDark)
	{
		HDC bitmapDc = CreateCompatibleDC(deviceContext);
		HGDIOBJ oldBitmap = SelectObject(bitmapDc, m_closeDark);
		BitBlt(deviceContext, width - 16, 8, 8, 7, bitmapDc, 0, 0, SRCCOPY);
		SelectObject(bitmapDc, oldBitmap);
		DeleteDC(bitmapDc);
		if(m_closeHover)
		{
			// Swapping the two colours while pressed makes the raised frame look sunken.
			const COLORREF lower = m_closePressed ? RGB(255, 255, 255) : GREY;
			const COLORREF upper = m_closePressed ? GREY : RGB(255, 255, 255);
			Line(deviceContext, lower, width - 5, 17, width - 5, 5);
			Line(deviceContext, lower, width - 5, 17, width - 19, 17);
			Line(deviceContext, upper, width - 19, 5, width - 19, 17);
			Line(deviceContext, upper, width - 19, 5, width - 5, 5);
		}
	}
}

long CNiceTabs::OnMouseMove(WPARAM keys, int x, int y)
{
	// Windows drops the tracking once it has sent the leave message, so it is asked for once per
	// visit and again after OnMouseLeave clears the flag.
	if(!m_trackingLeave)
	{
		TRACKMOUSEEVENT track = {};
		track.cbSize = sizeof(track);
		track.dwFlags = TME_LEAVE;
		track.hwndTrack = m_hWnd;
		m_trackingLeave = TrackMouseEvent(&track) != FALSE;
	}
	const bool hover = IsOverCloseBox(x, y);
	const bool pressed = hover && (keys & MK_LBUTTON) != 0;
	// Repaints only on a change, not for every mouse move.
	if(hover != m_closeHover || pressed != m_closePressed)
	{
		m_closeHover = hover;
		m_closePressed = pressed;
		Invalidate();
	}
	return 1;
}

long CNiceTabs::OnMouseLeave()
{
	m_trackingLeave = false;
	m_closeHover = false;
	m_closePressed = false;
	Invalidate();
	return 1;
}

long CNiceTabs::OnLeftButtonDown(int x, int)
{
	int left = 4;
	for(unsigned int i = 0; i < m_tabs.size(); i++)
	{
		const int w = GetTabWidth(i);
		// Both comparisons are strict, so the pixel on a boundary belongs to neither tab: with
		// widths 100 and 80 the tabs take x 5 to 103 and 105 to 183.
		if(x > left && x < left + w)
		{
			m_selected = i;
			// The index is set before the signal, so a slot that asks for the selection gets the
			// new one. Clicking the tab already selected signals again.
			OnTabChange(m_tabs[i].id);
			Invalidate();
			break;
		}
		left += w;
	}
	if(m_closeHover)
	{
		m_closePressed = true;
	}
	return 1;
}

long CNiceTabs::OnLeftButtonUp(int, int)
{
	// The release counts only over the close box, so dragging off it before letting go cancels the
	// close.
	if(!m_closeHover || m_selected >= m_tabs.size())
	{
		return 1;
	}
	// The first tab is never closed, which also keeps the decrement below from wrapping under 0.
	if(m_selected == 0 || (m_tabs[m_selected].flags & TAB_FLAG_UNDELETEABLE) != 0)
	{
		return 1;
	}
	m_tabs.erase(m_tabs.begin() + m_selected);
	// The selection moves to the left neighbour: closing index 2 selects index 1, which the erase
	// did not shift.
	m_selected--;
	OnTabChange(m_tabs[m_selected].id);
	Invalidate();
	return 1;
}
