#pragma once

#include <memory>
#include <vector>
#include "framework/LayoutAxis.h"
#include "framework/LayoutObject.h"

namespace Framework
{
	// Cells in columns and rows; each column is as wide as its widest cell and
	// each row as high as its highest one.
	class CGridLayout : public CLayoutObject
	{
	public:
		CGridLayout(unsigned int columns, unsigned int rows, int spacing);

		// Two columns, spacing 5: the label-and-field form of the dialogs.
		static std::shared_ptr<CGridLayout> Create(unsigned int rows);

		int GetPreferredWidth() override;
		int GetPreferredHeight() override;
		void ApplyGeometry() override;

		// Throws std::out_of_range for a cell outside the grid.
		void SetObject(unsigned int column, unsigned int row, const LayoutObjectPtr& object);

	private:
		void RebuildAxisItems();

		unsigned int m_columnCount = 0;
		unsigned int m_rowCount = 0;
		int m_spacing = 0;
		// [column][row]; empty cells hold null.
		std::vector<std::vector<LayoutObjectPtr>> m_cells;
		CLayoutAxis m_columns;
		CLayoutAxis m_rows;
	};
}
