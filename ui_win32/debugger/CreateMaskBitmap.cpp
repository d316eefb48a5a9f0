#include "ui_win32/debugger/CreateMaskBitmap.h"

HBITMAP CreateMaskBitmap(HBITMAP bitmap)
{
	BITMAP info = {};
	if(!bitmap || !GetObjectW(bitmap, sizeof(info), &info))
	{
		return nullptr;
	}
	HBITMAP mask = CreateBitmap(info.bmWidth, info.bmHeight, 1, 1, nullptr);
	if(!mask)
	{
		return nullptr;
	}
	HDC imageDc = CreateCompatibleDC(nullptr);
	HDC maskDc = CreateCompatibleDC(nullptr);
	HGDIOBJ oldImage = SelectObject(imageDc, bitmap);
	HGDIOBJ oldMask = SelectObject(maskDc, mask);
	// Colour to monochrome: pixels of the background colour become 1.
	SetBkColor(imageDc, RGB(255, 0, 255));
	BitBlt(maskDc, 0, 0, info.bmWidth, info.bmHeight, imageDc, 0, 0, SRCCOPY);
	// Monochrome to colour maps 1 to the background (magenta still) and 0
	// to the text colour (black): the XOR turns magenta into black and
	// leaves the rest.
	SetTextColor(imageDc, RGB(0, 0, 0));
	BitBlt(imageDc, 0, 0, info.bmWidth, info.bmHeight, maskDc, 0, 0, SRCINVERT);
	SelectObject(maskDc, oldMask);
	SelectObject(imageDc, oldImage);
	DeleteDC(maskDc);
	DeleteDC(imageDc);
	return mask;
}
