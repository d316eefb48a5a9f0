/*
 * Queues objects and the gaps between them on one axis and later turns the computed ranges into
 * rectangles; derived classes supply the direction.
 */
#include "framework/FlatLayout.h"

using namespace Framework;

CFlatLayout::CFlatLayout(int spacing, unsigned int horizontalStretch, unsigned int verticalStretch)
    : CLayoutObject(horizontalStretch, verticalStretch)
    , m_spacing(spacing)
{
}

void CFlatLayout::AppendObject(const LayoutObjectPtr& object)
{
	if(!m_objects.empty() && m_spacing != 0)
	{
		LAYOUTAXISITEM spacer;
		spacer.preferredSize = m_spacing;
		m_axis.AppendItem(spacer);
	}
	m_objects.push_back(object);
	m_axis.AppendItem(CreateAxisItem(object));
}

void CFlatLayout::ApplyGeometry()
{
	m_axis.ComputeRanges(GetLayoutSize());
	for(const auto& item : m_axis.GetItems())
	{
		// Spacers carry no object; their range only keeps the neighbours apart.
		if(!item.object)
		{
			continue;
		}
		SetObjectRange(*item.object, item.rangeStart, item.rangeEnd);
		item.object->ApplyGeometry();
	}
}
