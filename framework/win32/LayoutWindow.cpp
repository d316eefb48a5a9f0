/*
 * Lets a window take part in a layout. The preferred size and stretch factors are fixed at
 * construction; once the layout has set the rectangle, ApplyGeometry moves the window there. The
 * factories differ in the stretch factors and in who chooses noCopyBits.
 */
#include "framework/win32/LayoutWindow.h"
#include <algorithm>

using namespace Framework::Win32;

CLayoutWindow::CLayoutWindow(int preferredWidth, int preferredHeight, unsigned int horizontalStretch,
                             unsigned int verticalStretch, CWindow* window, bool noCopyBits)
    : CLayoutObject(horizontalStretch, verticalStretch)
    , m_window(window)
    , m_preferredWidth(preferredWidth)
    , m_preferredHeight(preferredHeight)
    , m_noCopyBits(noCopyBits)
{
}

std::shared_ptr<CLayoutWindow> CLayoutWindow::CreateFixed(int width, int height, CWindow* window)
{
	return std::make_shared<CLayoutWindow>(width, height, 0, 0, window, true);
}

std::shared_ptr<CLayoutWindow> CLayoutWindow::CreateHorizontallyStretched(int width, int height, CWindow* window)
{
	return std::make_shared<CLayoutWindow>(width, height, 1, 0, window, true);
}

std::shared_ptr<CLayoutWindow> CLayoutWindow::CreateCustom(int width, int height, unsigned int horizontalStretch,
                                                           unsigned int verticalStretch, CWindow* window,
                                                           bool noCopyBits)
{
	return std::make_shared<CLayoutWindow>(width, height, horizontalStretch, verticalStretch, window, noCopyBits);
}

int CLayoutWindow::GetPreferredWidth()
{
	return m_preferredWidth;
}

int CLayoutWindow::GetPreferredHeight()
{
	return m_preferredHeight;
}

void CLayoutWindow::ApplyGeometry()
{
	// Without a window the object still takes up its place in the layout.
	if(!m_window)
	{
		return;
	}
	// Keeps the stacking order, so the null insert-after handle is ignored.
	UINT flags = SWP_NOZORDER;
	if(m_noCopyBits)
	{
		// The old pixels are dropped and the window repaints in full at its new place.
		flags |= SWP_NOCOPYBITS;
	}
	// A rectangle squeezed inside out gives size 0: left 50 and right 40 make a width of 0, not
	// -10.
	SetWindowPos(m_window->m_hWnd, nullptr, m_left, m_top, std::max(m_right - m_left, 0), std::max(m_bottom - m_top, 0),
	             flags);
}

CWindow* CLayoutWindow::GetWindow() const
{
	return m_window.get();
}
