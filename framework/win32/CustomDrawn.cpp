/*
 * Paints through a memory bitmap: the derived class draws there, then the invalid part is copied
 * to the window. The first paint makes the bitmap, and it is kept until the size changes or the
 * object dies.
 */
#include "framework/win32/CustomDrawn.h"
#include <algorithm>

using namespace Framework::Win32;

CCustomDrawn::~CCustomDrawn()
{
	DeleteBackBuffer();
}

void CCustomDrawn::RegisterCustomDrawnClass(const wchar_t* className)
{
	if(!DoesWindowClassExist(className))
	{
		WNDCLASSEXW windowClass;
		FillWindowClass(windowClass, className);
		// Set after FillWindowClass so that the null brush has the last word.
		windowClass.hbrBackground = nullptr;
		RegisterClassExW(&windowClass);
	}
}

void CCustomDrawn::DeleteBackBuffer()
{
	if(m_memDc)
	{
		// A bitmap must not be deleted while selected, so the original one goes back first.
		SelectObject(m_memDc, m_oldBitmap);
		DeleteDC(m_memDc);
		m_memDc = nullptr;
		m_oldBitmap = nullptr;
	}
	if(m_memBitmap)
	{
		DeleteObject(m_memBitmap);
		m_memBitmap = nullptr;
	}
}

long CCustomDrawn::OnSize(unsigned int, unsigned int, unsigned int)
{
	// The next paint makes a buffer of the new size.
	DeleteBackBuffer();
	// RDW_UPDATENOW repaints at once instead of waiting for the queue.
	RedrawWindow(m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
	return 1;
}

long CCustomDrawn::OnPaint()
{
	PAINTSTRUCT paint = {};
	HDC windowDc = BeginPaint(m_hWnd, &paint);
	if(!m_memDc)
	{
		RECT client = {};
		::GetClientRect(m_hWnd, &client);
		// A minimised window has an empty client area; GDI wants at least a pixel.
		const int width = std::max<int>(client.right - client.left, 1);
		const int height = std::max<int>(client.bottom - client.top, 1);
		m_memDc = CreateCompatibleDC(windowDc);
		m_memBitmap = CreateCompatibleBitmap(windowDc, width, height);
		m_oldBitmap = SelectObject(m_memDc, m_memBitmap);
	}
	Paint(m_memDc);
	BitBlt(windowDc, paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right - paint.rcPaint.left,
	       paint.rcPaint.bottom - paint.rcPaint.top, m_memDc, paint.rcPaint.left, paint.rcPaint.top, SRCCOPY);
	EndPaint(m_hWnd, &paint);
	return 0;
}

long CCustomDrawn::OnEraseBkgnd()
{
	return 1;
}
