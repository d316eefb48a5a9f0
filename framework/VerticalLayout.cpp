/*
 * Stacks objects from top to bottom by supplying the vertical measurements for CFlatLayout.
 * Heights go through m_axis, while width stays outside it: the widest object sets the preferred
 * width, and each placed object spans the full width.
 */
#include "framework/VerticalLayout.h"
#include <algorithm>

using namespace Framework;

CVerticalLayout::CVerticalLayout(int spacing)
    : CFlatLayout(spacing, 0, 1)
{
}

std::shared_ptr<CVerticalLayout> CVerticalLayout::Create(int spacing)
{
	return std::make_shared<CVerticalLayout>(spacing);
}

int CVerticalLayout::GetPreferredWidth()
{
	// Stays 0 when there are no objects.
	int width = 0;
	for(const auto& object : m_objects)
	{
		width = std::max(width, object->GetPreferredWidth());
	}
	return width;
}

int CVerticalLayout::GetPreferredHeight()
{
	return m_axis.GetPreferredSize();
}

LAYOUTAXISITEM CVerticalLayout::CreateAxisItem(const LayoutObjectPtr& object)
{
	LAYOUTAXISITEM item;
	item.preferredSize = GetObjectPreferredSize(*object);
	item.stretch = object->GetVerticalStretch();
	item.object = object;
	return item;
}

void CVerticalLayout::SetObjectRange(CLayoutObject& object, int start, int end)
{
	// start and end count from m_top: with m_top 100, a range of 20 to 45 becomes 120 to 145.
	object.SetRect(m_left, m_top + start, m_right, m_top + end);
}

int CVerticalLayout::GetObjectPreferredSize(CLayoutObject& object)
{
	return object.GetPreferredHeight();
}

int CVerticalLayout::GetLayoutSize()
{
	return m_bottom - m_top;
}
