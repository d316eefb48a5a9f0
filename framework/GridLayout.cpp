/*
 * Sizes the two directions of a grid independently, each through an axis of its own. Placing an
 * object rebuilds both axes from the cells. Applying geometry shares the grid's width and height
 * among the slots, writes left and right edges from one axis and top and bottom edges from the
 * other, and then lets the cells arrange their contents.
 */
#include "framework/GridLayout.h"
#include <algorithm>
#include <stdexcept>

using namespace Framework;

CGridLayout::CGridLayout(unsigned int columns, unsigned int rows, int spacing)
    : CLayoutObject(1, 1)
    , m_columnCount(columns)
    , m_rowCount(rows)
    , m_spacing(spacing)
    , m_cells(columns, std::vector<LayoutObjectPtr>(rows))
{
	RebuildAxisItems();
}

std::shared_ptr<CGridLayout> CGridLayout::Create(unsigned int rows)
{
	return std::make_shared<CGridLayout>(2, rows, 5);
}

int CGridLayout::GetPreferredWidth()
{
	return m_columns.GetPreferredSize();
}

int CGridLayout::GetPreferredHeight()
{
	return m_rows.GetPreferredSize();
}

void CGridLayout::SetObject(unsigned int column, unsigned int row, const LayoutObjectPtr& object)
{
	if(column >= m_columnCount || row >= m_rowCount)
	{
		throw std::out_of_range("Grid cell out of range.");
	}
	// A null object empties the cell.
	m_cells[column][row] = object;
	RebuildAxisItems();
}

// Starts from scratch because a replaced object may have been the one that set a slot's size.
// Sizes and stretches are sampled here, so a cell that changes later is not noticed until the next
// SetObject.
void CGridLayout::RebuildAxisItems()
{
	m_columns.Clear();
	m_rows.Clear();
	for(unsigned int column = 0; column < m_columnCount; column++)
	{
		if(column != 0 && m_spacing != 0)
		{
			LAYOUTAXISITEM spacer;
			spacer.preferredSize = m_spacing;
			m_columns.AppendItem(spacer);
		}
		LAYOUTAXISITEM item;
		// Gaps shift the slots: with two columns and a spacing, column 1 sits in slot 2. The key
		// leads back to the cells.
		item.key = static_cast<int>(column);
		for(const auto& cell : m_cells[column])
		{
			if(cell)
			{
				item.preferredSize = std::max(item.preferredSize, cell->GetPreferredWidth());
				item.stretch = std::max(item.stretch, cell->GetHorizontalStretch());
			}
		}
		m_columns.AppendItem(item);
	}
	for(unsigned int row = 0; row < m_rowCount; row++)
	{
		if(row != 0 && m_spacing != 0)
		{
			LAYOUTAXISITEM spacer;
			spacer.preferredSize = m_spacing;
			m_rows.AppendItem(spacer);
		}
		LAYOUTAXISITEM item;
		item.key = static_cast<int>(row);
		for(unsigned int column = 0; column < m_columnCount; column++)
		{
			const auto& cell = m_cells[column][row];
			if(cell)
			{
				item.preferredSize = std::max(item.preferredSize, cell->GetPreferredHeight());
				item.stretch = std::max(item.stretch, cell->GetVerticalStretch());
			}
		}
		m_rows.AppendItem(item);
	}
}

void CGridLayout::ApplyGeometry()
{
	m_columns.ComputeRanges(m_right - m_left);
	m_rows.ComputeRanges(m_bottom - m_top);
	for(const auto& item : m_columns.GetItems())
	{
		// Gaps keep the default key, which must not be used as an index.
		if(item.key == -1)
		{
			continue;
		}
		for(const auto& cell : m_cells[item.key])
		{
			if(cell)
			{
				// Ranges start at 0: with m_left 10, a range of 0 to 80 becomes the edges 10 and
				// 90.
				cell->SetLeft(m_left + item.rangeStart);
				cell->SetRight(m_left + item.rangeEnd);
			}
		}
	}
	for(const auto& item : m_rows.GetItems())
	{
		if(item.key == -1)
		{
			continue;
		}
		for(unsigned int column = 0; column < m_columnCount; column++)
		{
			const auto& cell = m_cells[column][item.key];
			if(cell)
			{
				cell->SetTop(m_top + item.rangeStart);
				cell->SetBottom(m_top + item.rangeEnd);
			}
		}
	}
	// Comes last because a nested layout derives its own ranges from all four edges.
	for(const auto& column : m_cells)
	{
		for(const auto& cell : column)
		{
			if(cell)
			{
				cell->ApplyGeometry();
			}
		}
	}
}
