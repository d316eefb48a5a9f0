/*
 * Keeps a page's text and draws the part of it that the scroll position selects. Machine signals
 * go through the relay, come back as a window message and end in the derived page's Update, which
 * hands new text to SetText. That call fits the scroll range to the text and then repaints.
 * Scrolling and drawing both count in whole lines, so GetLinesPerPage and Paint must use the same
 * margins and line height.
 */
#include "ui_win32/debugger/RegViewPage.h"
#include <algorithm>
#include "ui_win32/debugger/MachineSignalRelay.h"
#include "ui_win32/debugger/RegViewText.h"

using namespace Framework::Win32;

namespace
{
	const wchar_t* const CLASSNAME = L"CRegViewPage";
}

CRegViewPage::CRegViewPage(HWND parent, const RECT& rect)
{
	if(!DoesWindowClassExist(CLASSNAME))
	{
		WNDCLASSEXW windowClass;
		FillWindowClass(windowClass, CLASSNAME);
		// Paint fills the whole client area, so a background brush would only add flicker.
		windowClass.hbrBackground = nullptr;
		RegisterClassExW(&windowClass);
	}
	Create(WS_EX_CLIENTEDGE, CLASSNAME, L"", WS_CHILD | WS_VSCROLL | WS_CLIPCHILDREN, rect, parent);
	// The relay needs the window handle, so it is made after Create.
	m_relay = std::make_unique<CMachineSignalRelay>(m_hWnd, WM_REGVIEWPAGE_UPDATE);
	UpdateScrollRange();
}

CRegViewPage::~CRegViewPage()
{
	// No signal reaches the page once it starts going.
	m_relay.reset();
	Destroy();
}

const std::string& CRegViewPage::GetText() const
{
	return m_text;
}

void CRegViewPage::SetText(std::string text)
{
	m_text = std::move(text);
	// The range comes before the redraw, because Paint reads the scroll position, which a shorter
	// range may pull back.
	UpdateScrollRange();
	Redraw();
}

void CRegViewPage::ConnectMachine(CVirtualMachine& virtualMachine)
{
	m_relay->Connect(virtualMachine.OnMachineStateChange);
	m_relay->Connect(virtualMachine.OnRunningStateChange);
}

void CRegViewPage::RequestUpdate()
{
	m_relay->Request();
}

LRESULT CRegViewPage::OnDefaultMessage(UINT message, WPARAM wparam, LPARAM lparam)
{
	if(message == WM_REGVIEWPAGE_UPDATE)
	{
		// Acknowledged before rebuilding, so that a request made during the rebuild is not folded
		// into this one.
		m_relay->Acknowledge();
		Update();
		return 0;
	}
	return CCustomDrawn::OnDefaultMessage(message, wparam, lparam);
}

HFONT CRegViewPage::CreatePageFont()
{
	return CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
	                   CLIP_DEFAULT_PRECIS, DRAFT_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New");
}

unsigned int CRegViewPage::GetLineHeight() const
{
	// The font never changes: measure it once.
	if(m_lineHeight != 0)
	{
		return m_lineHeight;
	}
	HDC deviceContext = GetDC(m_hWnd);
	HFONT font = CreatePageFont();
	HGDIOBJ oldFont = SelectObject(deviceContext, font);
	SIZE size = {};
	GetTextExtentPoint32W(deviceContext, L"0", 1, &size);
	SelectObject(deviceContext, oldFont);
	DeleteObject(font);
	ReleaseDC(m_hWnd, deviceContext);
	// The 4 extra pixels are the gap between lines; Paint adds the same.
	m_lineHeight = static_cast<unsigned int>(size.cy) + 4;
	return m_lineHeight;
}

unsigned int CRegViewPage::GetLinesPerPage() const
{
	RECT client = {};
	::GetClientRect(m_hWnd, &client);
	// The 10 pixels are a margin of 5 above and below. A client height of 200 with 18-pixel lines
	// gives 190 / 18, so 10 lines.
	const int height = client.bottom - client.top - 10;
	if(height <= 0)
	{
		return 0;
	}
	return static_cast<unsigned int>(height) / GetLineHeight();
}

void CRegViewPage::UpdateScrollRange()
{
	const int lines = static_cast<int>(CRegViewText::CountLines(m_text));
	const int perPage = static_cast<int>(GetLinesPerPage());
	// The maximum is the highest first line, not the line count: 37 lines at 10 per page scroll
	// from 0 to 27.
	const int maximum = std::max(0, lines - perPage);
	SCROLLINFO info = {};
	info.cbSize = sizeof(info);
	info.fMask = SIF_RANGE;
	// Setting the range redraws the bar even when nothing changes, and the
	// pages update at every step: leave a range that is right alone.
	if(GetScrollInfo(m_hWnd, SB_VERT, &info) && info.nMin == 0 && info.nMax == maximum)
	{
		return;
	}
	info.fMask = SIF_RANGE;
	info.nMin = 0;
	info.nMax = maximum;
	SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
}

void CRegViewPage::Redraw()
{
	RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CRegViewPage::Paint(HDC deviceContext)
{
	RECT client = {};
	::GetClientRect(m_hWnd, &client);
	FillRect(deviceContext, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));

	HFONT font = CreatePageFont();
	HGDIOBJ oldFont = SelectObject(deviceContext, font);
	SetBkMode(deviceContext, TRANSPARENT);
	SetTextColor(deviceContext, RGB(0, 0, 0));
	SIZE size = {};
	GetTextExtentPoint32W(deviceContext, L"0", 1, &size);
	const int pitch = size.cy + 4;
	const int height = client.bottom - client.top - 10;
	const int perPage = (height > 0) ? height / pitch : 0;

	// The scroll position is the number of lines to pass over before drawing starts.
	int skip = GetScrollPos(m_hWnd, SB_VERT);
	size_t position = 0;
	int drawn = 0;
	int y = 5;
	while(position < m_text.size() && drawn < perPage)
	{
		size_t end = m_text.find("\r\n", position);
		// The line is drawn up to end, without its line break, and next starts after the break.
		size_t next = (end == std::string::npos) ? m_text.size() : end + 2;
		if(end == std::string::npos)
		{
			end = m_text.size();
		}
		if(skip > 0)
		{
			skip--;
		}
		else
		{
			TextOutA(deviceContext, 6, y, m_text.data() + position, static_cast<int>(end - position));
			y += pitch;
			drawn++;
		}
		position = next;
	}

	SelectObject(deviceContext, oldFont);
	DeleteObject(font);
}

long CRegViewPage::OnSize(unsigned int type, unsigned int width, unsigned int height)
{
	CCustomDrawn::OnSize(type, width, height);
	UpdateScrollRange();
	Redraw();
	return 1;
}

// Mouse wheel messages go to the window with the focus, so a click makes the page scrollable by
// wheel.
long CRegViewPage::OnLeftButtonDown(int, int)
{
	::SetFocus(m_hWnd);
	return 1;
}

long CRegViewPage::OnMouseWheel(short delta)
{
	OnVScroll((delta < 0) ? SB_LINEDOWN : SB_LINEUP, 0);
	return 0;
}

long CRegViewPage::OnVScroll(unsigned int code, unsigned int)
{
	SCROLLINFO info = {};
	info.cbSize = sizeof(info);
	info.fMask = SIF_POS | SIF_TRACKPOS;
	GetScrollInfo(m_hWnd, SB_VERT, &info);
	int position = info.nPos;
	switch(code)
	{
	case SB_LINEUP:
		position -= 1;
		break;
	case SB_LINEDOWN:
		position += 1;
		break;
	case SB_PAGEUP:
		position -= 10;
		break;
	case SB_PAGEDOWN:
		position += 10;
		break;
	case SB_THUMBTRACK:
	case SB_THUMBPOSITION:
		// Read from GetScrollInfo because the scroll message itself carries only 16 bits of
		// position.
		position = info.nTrackPos;
		break;
	default:
		return 1;
	}
	// SetScrollPos holds the value within the range, so a page up from 3, which gives -7, ends at
	// 0.
	SetScrollPos(m_hWnd, SB_VERT, position, TRUE);
	Redraw();
	return 0;
}
