#include "framework/win32/DefaultFont.h"
#include "framework/win32/GdiObj.h"

using namespace Framework::Win32;

namespace
{
	// The pre-Vista size, which every version accepts; mingw's sizeof counts
	// the later padded-border field too.
	const UINT NONCLIENTMETRICS_SIZE = 500;
}

HFONT Framework::Win32::CreateMessageFont()
{
	NONCLIENTMETRICSW metrics = {};
	static_assert(sizeof(metrics) >= NONCLIENTMETRICS_SIZE, "the structure holds the fields asked for");
	metrics.cbSize = NONCLIENTMETRICS_SIZE;
	if(!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, NONCLIENTMETRICS_SIZE, &metrics, 0))
	{
		return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
	}
	return CreateFontIndirectW(&metrics.lfMessageFont);
}

HFONT Framework::Win32::GetDefaultFont()
{
	static CGdiObj<HFONT> font(CreateMessageFont());
	return font;
}
