#pragma once

#include <vector>
#include "framework/LayoutObject.h"

namespace Framework
{
	// One slot along a layout's axis: an object's share, or a spacer.
	struct LAYOUTAXISITEM
	{
		int preferredSize = 0;
		unsigned int stretch = 0;
		LayoutObjectPtr object;
		// -1 for spacers and flat-layout entries; the column or row in a grid.
		int key = -1;
		// Relative to the start of the layout that owns the axis.
		int rangeStart = 0;
		int rangeEnd = 0;
	};

	// The slots of one direction of a layout, and how a length is shared
	// among them.
	class CLayoutAxis
	{
	public:
		typedef std::vector<LAYOUTAXISITEM> ItemList;

		void AppendItem(const LAYOUTAXISITEM& item);
		void Clear();
		ItemList& GetItems();
		const ItemList& GetItems() const;
		int GetPreferredSize() const;

		// Shares size among the items. A negative size (margins wider than a
		// minimised window) counts as 0.
		void ComputeRanges(int size);

	private:
		ItemList m_items;
	};
}
