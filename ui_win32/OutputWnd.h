#pragma once

#include <boost/signals2/signal.hpp>
#include "framework/win32/Window.h"

// The child window the GS handler draws into. It starts at 1 x 1; the GS
// handler gives it the size of the display, and the main window follows.
class COutputWnd : public Framework::Win32::CWindow
{
public:
	typedef boost::signals2::signal<void()> SizeChangeSignal;

	explicit COutputWnd(HWND parent);

	SizeChangeSignal OnSizeChange;

protected:
	long OnSize(unsigned int type, unsigned int width, unsigned int height) override;
};
