/*
 * Stores the rectangle and the stretch weights through which layouts and their children
 * communicate. The setters only record values; acting on them is left to ApplyGeometry, so the
 * edges have to be set before it is called.
 */
#include "framework/LayoutObject.h"

using namespace Framework;

CLayoutObject::CLayoutObject(unsigned int horizontalStretch, unsigned int verticalStretch)
    : m_horizontalStretch(horizontalStretch)
    , m_verticalStretch(verticalStretch)
{
}

// Takes edges, not a size: left 10 and right 90 make a width of 80.
void CLayoutObject::SetRect(int left, int top, int right, int bottom)
{
	m_left = left;
	m_top = top;
	m_right = right;
	m_bottom = bottom;
}

void CLayoutObject::SetLeft(int left)
{
	m_left = left;
}

void CLayoutObject::SetRight(int right)
{
	m_right = right;
}

void CLayoutObject::SetTop(int top)
{
	m_top = top;
}

void CLayoutObject::SetBottom(int bottom)
{
	m_bottom = bottom;
}

int CLayoutObject::GetLeft() const
{
	return m_left;
}

int CLayoutObject::GetRight() const
{
	return m_right;
}

int CLayoutObject::GetTop() const
{
	return m_top;
}

int CLayoutObject::GetBottom() const
{
	return m_bottom;
}

unsigned int CLayoutObject::GetHorizontalStretch() const
{
	return m_horizontalStretch;
}

unsigned int CLayoutObject::GetVerticalStretch() const
{
	return m_verticalStretch;
}

// Layouts copy the weight when they take the object in, so set it before that.
void CLayoutObject::SetHorizontalStretch(unsigned int stretch)
{
	m_horizontalStretch = stretch;
}

void CLayoutObject::SetVerticalStretch(unsigned int stretch)
{
	m_verticalStretch = stretch;
}
