/*
 * Paints a scrollable hex dump with a caret, reading its bytes through the virtual GetByte. The
 * lasting state is the size, the selection and the scroll bar's own position, which counts lines,
 * not bytes; a CMemoryViewGeometry measured afresh from the font and client area turns these into
 * addresses and pixels. The input handlers change the position or the selection, move the caret,
 * then repaint or raise OnSelectionChange. A derived class calls UpdateScrollRange after SetSize,
 * which leaves the scroll bar as it was.
 */
#include "ui_win32/debugger/MemoryView.h"
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Framework::Win32;

namespace
{
	const wchar_t* const CLASSNAME = L"CMemoryView";
	const char* const HEX_DIGITS = "0123456789ABCDEF";
}

CMemoryView::CMemoryView(HWND parent, const RECT& rect)
{
	if(!DoesWindowClassExist(CLASSNAME))
	{
		WNDCLASSEXW windowClass;
		FillWindowClass(windowClass, CLASSNAME);
		// Paint fills the whole client area itself, so an erase by the class brush would only add
		// flicker.
		windowClass.hbrBackground = nullptr;
		RegisterClassExW(&windowClass);
	}
	Create(WS_EX_CLIENTEDGE, CLASSNAME, L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL, rect, parent);
	// The size is still 0 here and virtual calls stop at this class, so a derived view with its
	// own size or font has to call this again.
	UpdateScrollRange();
}

CMemoryView::~CMemoryView()
{
	Destroy();
}

std::wstring CMemoryView::GetByteText(uint32_t address)
{
	const uint8_t value = GetByte(address);
	return {static_cast<wchar_t>(HEX_DIGITS[value >> 4]), static_cast<wchar_t>(HEX_DIGITS[value & 0x0F])};
}

void CMemoryView::SetSize(uint32_t size)
{
	m_size = size;
}

uint32_t CMemoryView::GetSize() const
{
	return m_size;
}

uint32_t CMemoryView::GetSelection() const
{
	return m_selection;
}

HFONT CMemoryView::GetFont()
{
	// Callers delete whatever they get from here; for a stock object DeleteObject does no harm.
	return static_cast<HFONT>(GetStockObject(ANSI_FIXED_FONT));
}

CMemoryViewGeometry CMemoryView::GetGeometry() const
{
	// GetFont is the derived view's; it gives a font of its own each time.
	HFONT font = const_cast<CMemoryView*>(this)->GetFont();
	HDC deviceContext = GetDC(m_hWnd);
	HGDIOBJ oldFont = SelectObject(deviceContext, font);
	SIZE size = {};
	GetTextExtentPoint32W(deviceContext, L"0", 1, &size);
	SelectObject(deviceContext, oldFont);
	ReleaseDC(m_hWnd, deviceContext);
	// The font is deleted only after the old one is back in the device context, as GDI requires of
	// a font in use.
	DeleteObject(font);
	RECT client = {};
	::GetClientRect(m_hWnd, &client);
	return CMemoryViewGeometry(size.cx, size.cy, client.right - client.left, client.bottom - client.top);
}

uint32_t CMemoryView::GetScrollPosition() const
{
	return static_cast<uint32_t>(std::max(GetScrollPos(m_hWnd, SB_VERT), 0));
}

uint32_t CMemoryView::GetFirstAddress() const
{
	return GetGeometry().GetFirstAddress(GetScrollPosition());
}

void CMemoryView::Redraw()
{
	RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CMemoryView::UpdateScrollRange()
{
	const CMemoryViewGeometry geometry = GetGeometry();
	SCROLLINFO info = {};
	info.cbSize = sizeof(info);
	// Kept in view but disabled when everything fits.
	info.fMask = SIF_RANGE | SIF_DISABLENOSCROLL;
	info.nMin = 0;
	// No page size is set, so nMax is itself the highest position. The scroll bar works in signed
	// int, hence the cap.
	info.nMax = static_cast<int>(std::min<uint32_t>(geometry.GetScrollMaximum(m_size), INT32_MAX));
	SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
}

void CMemoryView::ScrollToAddress(uint32_t address)
{
	// An address outside the space, or a view too narrow for any byte, leaves the position alone.
	const auto position = GetGeometry().GetScrollPositionFor(address, m_size);
	if(!position)
	{
		return;
	}
	SetScrollPos(m_hWnd, SB_VERT, static_cast<int>(std::min<uint32_t>(*position, INT32_MAX)), TRUE);
	UpdateCaret();
	Redraw();
}

// Ignores an address outside the space and keeps the old selection. The signed test also refuses
// everything from 0x80000000 up. Nothing is repainted, because only the caret shows the selection.
void CMemoryView::SetSelection(uint32_t address)
{
	if(static_cast<int32_t>(address) < 0 || address >= m_size)
	{
		return;
	}
	m_selection = address;
	// The caret moves before the signal, so slots run with the view already up to date.
	UpdateCaret();
	OnSelectionChange(m_selection);
}

void CMemoryView::UpdateCaret()
{
	if(!m_hasCaret)
	{
		// The caret is the thread's: only its owner may move it.
		return;
	}
	const CMemoryViewGeometry geometry = GetGeometry();
	const auto position = geometry.GetCaretPosition(geometry.GetFirstAddress(GetScrollPosition()), m_selection);
	SetCaretPos(position.x, position.y);
}

void CMemoryView::Paint(HDC deviceContext)
{
	RECT client = {};
	::GetClientRect(m_hWnd, &client);
	FillRect(deviceContext, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));

	HFONT font = GetFont();
	HGDIOBJ oldFont = SelectObject(deviceContext, font);
	SetBkMode(deviceContext, TRANSPARENT);
	SetTextColor(deviceContext, RGB(0, 0, 0));
	SIZE charSize = {};
	GetTextExtentPoint32W(deviceContext, L"0", 1, &charSize);
	// Measured with the font already selected here, rather than through GetGeometry, which would
	// create and delete a second one.
	const CMemoryViewGeometry geometry(charSize.cx, charSize.cy, client.right - client.left,
	                                   client.bottom - client.top);
	const int bpl = geometry.GetBytesPerLine();
	const int cw = geometry.GetCharacterWidth();
	if(bpl > 0)
	{
		// The hex digits go out as one string per line, spaced so that byte
		// i starts at its column; the characters likewise, cw apart.
		std::vector<INT> hexSpacing(2 * bpl);
		for(int i = 0; i < bpl; i++)
		{
			// With characters 7 wide the advances are 7 and 10, together the 17 pixels that
			// GetByteX steps per byte.
			hexSpacing[2 * i] = cw;
			hexSpacing[2 * i + 1] = cw + 3;
		}
		std::vector<INT> charSpacing(bpl, cw);
		std::string hex(2 * bpl, ' ');
		std::string characters(bpl, ' ');
		const uint64_t first = geometry.GetFirstAddress(GetScrollPosition());
		for(int line = 0; line < geometry.GetPaintLines(); line++)
		{
			const uint64_t address = first + static_cast<uint64_t>(line) * bpl;
			// Compared in 64 bits, so lines past the end of the space stop the loop instead of
			// wrapping round to address 0.
			if(address >= m_size)
			{
				break;
			}
			const int count = static_cast<int>(std::min<uint64_t>(bpl, m_size - address));
			const int y = geometry.GetLineY(line);
			char addressText[16];
			snprintf(addressText, sizeof(addressText), "%08X", static_cast<uint32_t>(address));
			TextOutA(deviceContext, geometry.GetAddressX(), y, addressText, 8);
			for(int i = 0; i < count; i++)
			{
				const uint8_t value = GetByte(static_cast<uint32_t>(address + i));
				hex[2 * i] = HEX_DIGITS[value >> 4];
				hex[2 * i + 1] = HEX_DIGITS[value & 0x0F];
				characters[i] = (value >= 0x20 && value <= 0x7F) ? static_cast<char>(value) : '.';
			}
			ExtTextOutA(deviceContext, geometry.GetByteX(0), y, 0, nullptr, hex.data(), 2 * count, hexSpacing.data());
			ExtTextOutA(deviceContext, geometry.GetCharColumnX(), y, 0, nullptr, characters.data(), count,
			            charSpacing.data());
		}
	}
	SelectObject(deviceContext, oldFont);
	DeleteObject(font);
}

long CMemoryView::OnSize(unsigned int type, unsigned int width, unsigned int height)
{
	// A new width changes the bytes per line, and with it both the number of lines and the place
	// of the selected byte.
	UpdateScrollRange();
	UpdateCaret();
	CCustomDrawn::OnSize(type, width, height);
	return 1;
}

long CMemoryView::OnLeftButtonUp(int x, int y)
{
	const CMemoryViewGeometry geometry = GetGeometry();
	const auto address = geometry.HitTest(x, y, geometry.GetFirstAddress(GetScrollPosition()), m_size);
	if(address)
	{
		// HitTest has already checked the address against the size, so the selection is set
		// directly.
		m_selection = *address;
		UpdateCaret();
		OnSelectionChange(m_selection);
	}
	return 1;
}

// The press only takes the focus, which brings the caret; the byte is selected on release.
long CMemoryView::OnLeftButtonDown(int, int)
{
	::SetFocus(m_hWnd);
	return 1;
}

long CMemoryView::OnMouseWheel(short delta)
{
	// Each wheel message moves one line, whatever the size of delta.
	OnVScroll((delta < 0) ? SB_LINEDOWN : SB_LINEUP, 0);
	return 0;
}

long CMemoryView::OnVScroll(unsigned int code, unsigned int)
{
	SCROLLINFO info = {};
	info.cbSize = sizeof(info);
	// The track position is read from the scroll bar because the one carried by the message has
	// only 16 bits, too few for a large space.
	info.fMask = SIF_POS | SIF_TRACKPOS;
	GetScrollInfo(m_hWnd, SB_VERT, &info);
	int64_t position = info.nPos;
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
		position = info.nTrackPos;
		break;
	default:
		return 1;
	}
	position = std::clamp<int64_t>(position, 0, INT32_MAX);
	SetScrollPos(m_hWnd, SB_VERT, static_cast<int>(position), TRUE);
	UpdateCaret();
	Redraw();
	return 0;
}

long CMemoryView::OnKeyDown(WPARAM key)
{
	// With no bytes per line this is 0, and the up and down keys select the same byte again.
	const int32_t bpl = GetGeometry().GetBytesPerLine();
	switch(key)
	{
	case VK_LEFT:
		// From address 0 this wraps to 0xFFFFFFFF, which SetSelection refuses, so the caret stays
		// put. Up from the first line ends the same way: 5 - 16 gives 0xFFFFFFF5.
		SetSelection(m_selection - 1);
		break;
	case VK_RIGHT:
		SetSelection(m_selection + 1);
		break;
	case VK_UP:
		SetSelection(m_selection - bpl);
		break;
	case VK_DOWN:
		SetSelection(m_selection + bpl);
		break;
	}
	return 1;
}

long CMemoryView::OnSetFocus()
{
	const CMemoryViewGeometry geometry = GetGeometry();
	if(CreateCaret(m_hWnd, nullptr, 2, geometry.GetCharacterHeight()))
	{
		// Set before UpdateCaret below, which does nothing while the flag is false.
		m_hasCaret = true;
		ShowCaret(m_hWnd);
	}
	UpdateCaret();
	Redraw();
	return 1;
}

long CMemoryView::OnKillFocus()
{
	if(m_hasCaret)
	{
		HideCaret(m_hWnd);
		// A thread has one caret, so it is given up with the focus for the next window to create
		// its own.
		DestroyCaret();
		m_hasCaret = false;
	}
	return 1;
}
