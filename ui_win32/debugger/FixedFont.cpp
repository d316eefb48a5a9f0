/*
 * Creates the shared fixed-pitch font and measures its character cell.
 */
#include "ui_win32/debugger/FixedFont.h"

HFONT FixedFont::Create()
{
	// A negative height selects by character height, not cell height.
	return CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
	                   CLIP_DEFAULT_PRECIS, DRAFT_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New");
}

SIZE FixedFont::MeasureCharacter(HWND window, HFONT font)
{
	HDC deviceContext = GetDC(window);
	HGDIOBJ oldFont = SelectObject(deviceContext, font);
	SIZE size = {};
	GetTextExtentPoint32W(deviceContext, L"0", 1, &size);
	// The font must be deselected before its owner can delete it.
	SelectObject(deviceContext, oldFont);
	ReleaseDC(window, deviceContext);
	return size;
}
