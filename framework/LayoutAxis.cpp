#include "framework/LayoutAxis.h"
#include <algorithm>
#include <cstdint>

using namespace Framework;

void CLayoutAxis::AppendItem(const LAYOUTAXISITEM& item)
{
	m_items.push_back(item);
}

void CLayoutAxis::Clear()
{
	m_items.clear();
}

CLayoutAxis::ItemList& CLayoutAxis::GetItems()
{
	return m_items;
}

const CLayoutAxis::ItemList& CLayoutAxis::GetItems() const
{
	return m_items;
}

int CLayoutAxis::GetPreferredSize() const
{
	int total = 0;
	for(const auto& item : m_items)
	{
		total += item.preferredSize;
	}
	return total;
}

void CLayoutAxis::ComputeRanges(int size)
{
	if(m_items.empty())
	{
		return;
	}
	size = std::max(size, 0);
	const int total = GetPreferredSize();
	const int count = static_cast<int>(m_items.size());
	unsigned int stretchSum = 0;
	for(const auto& item : m_items)
	{
		stretchSum += item.stretch;
	}

	int position = 0;
	for(int i = 0; i < count; i++)
	{
		auto& item = m_items[i];
		const bool last = (i == count - 1);
		if(stretchSum == 0)
		{
			// Nothing stretches: every slot, spacers included, takes an equal
			// part of the difference, grown or shrunk.
			item.rangeStart = position;
			item.rangeEnd = last ? size : position + item.preferredSize + (size - total) / count;
			position = item.rangeEnd;
		}
		else if(static_cast<unsigned int>(size) < static_cast<unsigned int>(total))
		{
			// Too small: shrink each slot in proportion to what it asked for.
			// Slots that asked for nothing are left where they were.
			if(item.preferredSize == 0)
			{
				continue;
			}
			const int64_t shrink = static_cast<int64_t>(size - total) * item.preferredSize / total;
			item.rangeStart = position;
			item.rangeEnd = last ? size : position + item.preferredSize + static_cast<int>(shrink);
			position = item.rangeEnd;
		}
		else
		{
			// Room to spare: the stretching slots share it by weight.
			const uint64_t grow =
			    static_cast<uint64_t>(static_cast<unsigned int>(size - total)) * item.stretch / stretchSum;
			item.rangeStart = position;
			item.rangeEnd = last ? size : position + item.preferredSize + static_cast<int>(grow);
			position = item.rangeEnd;
		}
	}
}
