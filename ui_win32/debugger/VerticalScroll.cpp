/*
 * Turns a scroll bar code into a wanted position, stepping the bar's current position by 1 or 10
 * or taking the thumb's.
 */
#include "ui_win32/debugger/VerticalScroll.h"

std::optional<int64_t> VerticalScroll::GetRequestedPosition(HWND window, unsigned int code)
{
	SCROLLINFO info = {};
	info.cbSize = sizeof(info);
	info.fMask = SIF_POS | SIF_TRACKPOS;
	GetScrollInfo(window, SB_VERT, &info);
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
		// Taken from the bar because the scroll message itself carries only 16 bits of position.
		position = info.nTrackPos;
		break;
	default:
		return std::nullopt;
	}
	return position;
}
