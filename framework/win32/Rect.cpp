/*
 * Keeps the four edges as given, unsorted, so swapped edges give a negative size. Right and bottom
 * lie just outside: left 10 and right 30 make a width of 20.
 */
#include "framework/win32/Rect.h"

using namespace Framework::Win32;

CRect::CRect(int left, int top, int right, int bottom)
{
	SetRect(&m_rect, left, top, right, bottom);
}

CRect::CRect(const RECT& rect)
    : m_rect(rect)
{
}

int CRect::Left() const
{
	return m_rect.left;
}

int CRect::Top() const
{
	return m_rect.top;
}

int CRect::Right() const
{
	return m_rect.right;
}

int CRect::Bottom() const
{
	return m_rect.bottom;
}

int CRect::Width() const
{
	return m_rect.right - m_rect.left;
}

int CRect::Height() const
{
	return m_rect.bottom - m_rect.top;
}

CRect::operator const RECT&() const
{
	return m_rect;
}

// Points at the stored edges, so a Win32 call can fill this object in place.
CRect::operator RECT*()
{
	return &m_rect;
}
