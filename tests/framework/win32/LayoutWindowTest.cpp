/*
 * Lays out real child windows and compares their places on the parent with worked numbers. Windows
 * are wrapped in layout objects, placed in a row or grid, and moved when SetRect is followed by
 * ApplyGeometry. The helpers then read the positions back from the system, not from the layout. A
 * layout owns the windows it was given, so the raw window pointers kept by the tests are good only
 * while it lives.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <vector>
#include "framework/GridLayout.h"
#include "framework/HorizontalLayout.h"
#include "framework/LayoutStretch.h"
#include "framework/win32/LayoutWindow.h"
#include "framework/win32/Static.h"
#include "TestWindow.h"

using namespace Framework;
using namespace Framework::Win32;
using TestSupport::CTestWindow;

namespace
{
	// A child that notes how it was moved and when its object died.
	class CMovedWindow : public CWindow
	{
	public:
		// The flag is optional. It is written by the destructor, so it must outlive the window
		// object.
		CMovedWindow(HWND parent, bool* deleted = nullptr)
		    : m_deleted(deleted)
		{
			Create(0, TestSupport::RegisterTestClass(), L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), parent);
		}
		~CMovedWindow() override
		{
			if(m_deleted)
			{
				*m_deleted = true;
			}
		}
		std::vector<UINT> moveFlags;

	protected:
		LRESULT OnDefaultMessage(UINT message, WPARAM wparam, LPARAM lparam) override
		{
			// This message arrives before a change takes effect and carries the flags given to the
			// positioning call, which can't be read from the window later.
			if(message == WM_WINDOWPOSCHANGING)
			{
				const auto position = reinterpret_cast<const WINDOWPOS*>(lparam);
				// Records only changes that may resize the window; pure moves and changes of order
				// or visibility carry SWP_NOSIZE and are left out.
				if(!(position->flags & SWP_NOSIZE))
				{
					moveFlags.push_back(position->flags);
				}
			}
			return CWindow::OnDefaultMessage(message, wparam, lparam);
		}

	private:
		bool* m_deleted;
	};

	// Gives the window's outer rectangle in its parent's client coordinates, the same ones the
	// layout uses.
	RECT PlaceOf(const CWindow* window)
	{
		RECT rect = {};
		GetWindowRect(window->m_hWnd, &rect);
		MapWindowPoints(HWND_DESKTOP, GetParent(window->m_hWnd), reinterpret_cast<POINT*>(&rect), 2);
		return rect;
	}

	struct SPAN
	{
		int left;
		int right;
	};

	void ExpectSpans(const std::vector<CWindow*>& windows, const std::vector<SPAN>& spans, int top, int bottom)
	{
		// A failed ASSERT leaves just this helper, which has to return void for that, and keeps
		// the loop from indexing past the shorter list.
		ASSERT_EQ(windows.size(), spans.size());
		for(size_t i = 0; i < windows.size(); i++)
		{
			const RECT rect = PlaceOf(windows[i]);
			EXPECT_EQ(rect.left, spans[i].left) << "window " << i;
			EXPECT_EQ(rect.right, spans[i].right) << "window " << i;
			EXPECT_EQ(rect.top, top) << "window " << i;
			EXPECT_EQ(rect.bottom, bottom) << "window " << i;
		}
	}

	struct ROW
	{
		// Builds a row of three windows, 75, 75 and 100 wide, optionally with a stretch in front
		// that can take up spare width.
		explicit ROW(HWND parent, bool leadingStretch)
		{
			if(leadingStretch)
			{
				layout->AppendObject(CLayoutStretch::Create());
			}
			const int widths[] = {75, 75, 100};
			for(int width : widths)
			{
				auto window = new CStatic(parent, L"x");
				windows.push_back(window);
				layout->AppendObject(CLayoutWindow::CreateFixed(width, 23, window));
			}
		}
		// SetRect comes first because ApplyGeometry moves the windows according to the rectangle
		// set before. It can be called again with another width.
		void Apply(int width)
		{
			layout->SetRect(0, 0, width, 23);
			layout->ApplyGeometry();
		}
		// Holds the layout that owns the windows. Its spacing of 5 counts towards the preferred
		// width: 75 + 75 + 100 + 2 * 5 = 260.
		std::shared_ptr<CHorizontalLayout> layout = CHorizontalLayout::Create(5);
		std::vector<CWindow*> windows;
	};
}

TEST(LayoutWindowTest, RowOfFixedWindowsPlacesRealWindows)
{
	CTestWindow parent(400, 100);
	ROW row(parent, false);
	EXPECT_EQ(row.layout->GetPreferredWidth(), 260);
	row.Apply(300);
	// Without a stretch the spare 300 - 260 = 40 pixels are shared by the three windows and the
	// two gaps, 8 each: widths of 83, 83 and 108 with gaps of 13.
	ExpectSpans(row.windows, {{0, 83}, {96, 179}, {192, 300}}, 0, 23);
}

TEST(LayoutWindowTest, LeadingStretchAndShrinking)
{
	CTestWindow parent(400, 100);
	ROW row(parent, true);
	EXPECT_EQ(row.layout->GetPreferredWidth(), 265);
	row.Apply(300);
	// The stretch takes the whole spare 300 - 265 = 35 pixels. After it comes a gap of 5, so the
	// first window starts at 40 and the windows keep their fixed widths.
	ExpectSpans(row.windows, {{40, 115}, {120, 195}, {200, 300}}, 0, 23);
	row.Apply(200);
	// At 200 there is less than the preferred 265, so windows and gaps shrink in proportion: 75
	// becomes about 57 and 5 about 4. The last window ends exactly at 200 and is 74 wide.
	ExpectSpans(row.windows, {{4, 61}, {65, 122}, {126, 200}}, 0, 23);
}

TEST(LayoutWindowTest, GridOfRealWindows)
{
	CTestWindow parent(400, 100);
	auto grid = CGridLayout::Create(2);
	const int widths[2][2] = {{100, 80}, {50, 70}};
	CWindow* cells[2][2] = {};
	for(int column = 0; column < 2; column++)
	{
		for(int row = 0; row < 2; row++)
		{
			cells[column][row] = new CStatic(parent, L"cell");
			grid->SetObject(column, row, CLayoutWindow::CreateFixed(widths[column][row], 20, cells[column][row]));
		}
	}
	// A column is as wide as its widest cell: 100 and 70, plus a gap of 5, make 175.
	EXPECT_EQ(grid->GetPreferredWidth(), 175);
	// The rectangle is 175 by 45, exactly the preferred size with two rows of 20 and a gap of 5,
	// so nothing is stretched or shrunk.
	grid->SetRect(10, 5, 185, 50);
	grid->ApplyGeometry();
	// This cell asked for 80 but fills its column from 10 to 110. The second column starts at 115,
	// and the second row at 5 + 20 + 5 = 30.
	EXPECT_EQ(PlaceOf(cells[0][1]).left, 10);
	EXPECT_EQ(PlaceOf(cells[0][1]).right, 110);
	EXPECT_EQ(PlaceOf(cells[1][0]).left, 115);
	EXPECT_EQ(PlaceOf(cells[1][0]).right, 185);
	EXPECT_EQ(PlaceOf(cells[1][1]).top, 30);
	EXPECT_EQ(PlaceOf(cells[1][1]).bottom, 50);
}

TEST(LayoutWindowTest, NoCopyBitsAndOwnership)
{
	CTestWindow parent;
	bool deleted = false;
	auto copying = new CMovedWindow(parent);
	auto noCopy = new CMovedWindow(parent, &deleted);
	auto layout = CHorizontalLayout::Create(0);
	// The false at the end makes the layout move this window without SWP_NOCOPYBITS; CreateFixed
	// below sets that flag.
	layout->AppendObject(CLayoutWindow::CreateCustom(50, 20, 0, 0, copying, false));
	layout->AppendObject(CLayoutWindow::CreateFixed(50, 20, noCopy));
	layout->SetRect(0, 0, 100, 20);
	layout->ApplyGeometry();
	// One ApplyGeometry must cause exactly one resize, and the checks below read the first entry.
	ASSERT_EQ(copying->moveFlags.size(), 1u);
	ASSERT_EQ(noCopy->moveFlags.size(), 1u);
	EXPECT_TRUE(copying->moveFlags[0] & SWP_NOZORDER);
	EXPECT_FALSE(copying->moveFlags[0] & SWP_NOCOPYBITS);
	EXPECT_TRUE(noCopy->moveFlags[0] & SWP_NOZORDER);
	EXPECT_TRUE(noCopy->moveFlags[0] & SWP_NOCOPYBITS);
	// Drops the last reference to the layout, which deletes the windows in it. Both window
	// pointers are invalid from here on, so their flags are checked earlier.
	layout.reset();
	EXPECT_TRUE(deleted);
}

TEST(LayoutWindowTest, StretchedWindowsFollowTheirFlags)
{
	CTestWindow parent;
	auto stretched = CLayoutWindow::CreateHorizontallyStretched(100, 14, new CStatic(parent, L"a"));
	auto fixed = CLayoutWindow::CreateFixed(75, 23, new CStatic(parent, L"b"));
	// A stretch of 1 lets the item grow in that direction and 0 keeps it fixed. No geometry is
	// applied here; the values are read straight from the layout objects.
	EXPECT_EQ(stretched->GetHorizontalStretch(), 1u);
	EXPECT_EQ(stretched->GetVerticalStretch(), 0u);
	EXPECT_EQ(fixed->GetHorizontalStretch(), 0u);
	EXPECT_EQ(fixed->GetPreferredWidth(), 75);
	EXPECT_EQ(fixed->GetPreferredHeight(), 23);
}
