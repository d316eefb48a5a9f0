#include "ui_win32/OutputWnd.h"

#define CLSNAME L"COutputWnd"

COutputWnd::COutputWnd(HWND parent)
{
	if(!DoesWindowClassExist(CLSNAME))
	{
		WNDCLASSEXW windowClass;
		FillWindowClass(windowClass, CLSNAME);
		// No CS_OWNDC: the renderer copies each frame in from its own thread
		// through a DC of its own, and a DC shared with this thread's painting
		// would refuse one of the two.
		windowClass.style = CS_HREDRAW | CS_VREDRAW;
		windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
		RegisterClassExW(&windowClass);
	}
	Create(0, CLSNAME, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, Framework::Win32::CRect(0, 0, 1, 1),
	       parent);
}

long COutputWnd::OnSize(unsigned int, unsigned int, unsigned int)
{
	OnSizeChange();
	return 1;
}
