/*
 * Binds the flat layout to the horizontal direction: widths are shared along the axis, and each
 * object spans the full height of the row.
 */
#include "framework/HorizontalLayout.h"
#include <algorithm>

using namespace Framework;

// Stretch 1 and 0: inside a parent layout the row asks for spare width but not for spare height.
CHorizontalLayout::CHorizontalLayout(int spacing)
    : CFlatLayout(spacing, 1, 0)
{
}

std::shared_ptr<CHorizontalLayout> CHorizontalLayout::Create(int spacing)
{
	return std::make_shared<CHorizontalLayout>(spacing);
}

int CHorizontalLayout::GetPreferredWidth()
{
	return m_axis.GetPreferredSize();
}

int CHorizontalLayout::GetPreferredHeight()
{
	// Heights are asked for anew on each call, while the width comes from sizes stored on
	// appending. An empty row gives 0.
	int height = 0;
	for(const auto& object : m_objects)
	{
		height = std::max(height, object->GetPreferredHeight());
	}
	return height;
}

LAYOUTAXISITEM CHorizontalLayout::CreateAxisItem(const LayoutObjectPtr& object)
{
	LAYOUTAXISITEM item;
	item.preferredSize = GetObjectPreferredSize(*object);
	item.stretch = object->GetHorizontalStretch();
	item.object = object;
	return item;
}

void CHorizontalLayout::SetObjectRange(CLayoutObject& object, int start, int end)
{
	object.SetRect(m_left + start, m_top, m_left + end, m_bottom);
}

int CHorizontalLayout::GetObjectPreferredSize(CLayoutObject& object)
{
	return object.GetPreferredWidth();
}

int CHorizontalLayout::GetLayoutSize()
{
	return m_right - m_left;
}
