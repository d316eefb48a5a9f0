/*
 * Builds a two-column grid of labels and read-only edits from a list of fields, and later fills
 * the edits by row number. The constructor uses just the labels; the texts come through SetTexts,
 * so both lists must have the same row order.
 */
#include "ui_win32/debugger/ELFFieldGrid.h"
#include "framework/LayoutStretch.h"
#include "framework/win32/Edit.h"
#include "framework/win32/LayoutWindow.h"
#include "framework/win32/Static.h"

using namespace Framework;
using namespace Framework::Win32;

namespace
{
	// A placeholder for new edits, until the layout gives them their real place.
	const RECT NO_RECT = {0, 0, 1, 1};
}

CELFFieldGrid::CELFFieldGrid(HWND page, const std::vector<ELFFIELD>& fields, bool trailingStretch)
{
	// With 8 fields and the stretch there are 9 rows, and the stretch sits in row 8.
	const unsigned int rows = static_cast<unsigned int>(fields.size()) + (trailingStretch ? 1 : 0);
	m_layout = std::make_shared<CGridLayout>(2, rows, 5);
	for(unsigned int row = 0; row < fields.size(); row++)
	{
		auto label = new CStatic(page, CELFFieldText::Widen(fields[row].label).c_str());
		auto edit = new CEdit(NO_RECT, page, L"", ES_READONLY | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE);
		m_edits.push_back(edit->m_hWnd);
		m_layout->SetObject(0, row, CLayoutWindow::CreateHorizontallyStretched(100, 20, label));
		m_layout->SetObject(1, row, CLayoutWindow::CreateHorizontallyStretched(100, 20, edit));
	}
	if(trailingStretch)
	{
		m_layout->SetObject(1, rows - 1, CLayoutStretch::Create());
	}
}

void CELFFieldGrid::SetTexts(const std::vector<ELFFIELD>& fields)
{
	// Stops at the shorter of the two: extra fields are ignored, and extra edits keep their text.
	for(size_t row = 0; row < fields.size() && row < m_edits.size(); row++)
	{
		SetWindowTextW(m_edits[row], CELFFieldText::Widen(fields[row].text).c_str());
	}
}

const std::shared_ptr<CGridLayout>& CELFFieldGrid::GetLayout() const
{
	return m_layout;
}

int CELFFieldGrid::GetPreferredHeight() const
{
	return m_layout->GetPreferredHeight();
}
