#pragma once

#include <vector>
#include "framework/LayoutAxis.h"
#include "framework/LayoutObject.h"

namespace Framework
{
	// A row or a column of objects, optionally with a fixed gap between them.
	class CFlatLayout : public CLayoutObject
	{
	public:
		CFlatLayout(int spacing, unsigned int horizontalStretch, unsigned int verticalStretch);
		CFlatLayout(const CFlatLayout&) = delete;
		CFlatLayout& operator=(const CFlatLayout&) = delete;

		void ApplyGeometry() override;

		// The object's preferred size and stretch are taken now; later changes
		// to the object are not seen by the layout.
		void AppendObject(const LayoutObjectPtr& object);

	protected:
		virtual LAYOUTAXISITEM CreateAxisItem(const LayoutObjectPtr& object) = 0;
		virtual void SetObjectRange(CLayoutObject& object, int start, int end) = 0;
		virtual int GetObjectPreferredSize(CLayoutObject& object) = 0;
		virtual int GetLayoutSize() = 0;

		std::vector<LayoutObjectPtr> m_objects;
		CLayoutAxis m_axis;
		int m_spacing = 0;
	};
}
