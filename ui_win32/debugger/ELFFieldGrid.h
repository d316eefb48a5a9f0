#pragma once

#include <windows.h>
#include <memory>
#include <vector>
#include "framework/GridLayout.h"
#include "ui_win32/debugger/ELFFieldText.h"

// The label-and-field grid of the ELF viewer's header, section and program
// pages: labels on the left, empty read-only edits on the right.
class CELFFieldGrid
{
public:
	// The labels are taken from the fields; trailingStretch adds a last row
	// that takes up the spare height.
	CELFFieldGrid(HWND page, const std::vector<ELFFIELD>& fields, bool trailingStretch);

	// Fills the edits in row order.
	void SetTexts(const std::vector<ELFFIELD>& fields);

	const std::shared_ptr<Framework::CGridLayout>& GetLayout() const;
	int GetPreferredHeight() const;

private:
	std::shared_ptr<Framework::CGridLayout> m_layout;
	std::vector<HWND> m_edits;
};
