/*
 * Pins down how rows, columns and grids divide a rectangle among the objects placed in them. A
 * test adds objects of fixed preferred size, calls SetRect and then ApplyGeometry, and reads the
 * edges back from the objects. The expected edges come from integer arithmetic: a surplus goes to
 * stretches by weight, or evenly to windows and spacers when nothing stretches, and a shortage is
 * taken in proportion to size. The last item ends at the layout's far edge, which absorbs the
 * rounding.
 */
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "framework/GridLayout.h"
#include "framework/HorizontalLayout.h"
#include "framework/LayoutExpression.h"
#include "framework/LayoutStretch.h"
#include "framework/VerticalLayout.h"

using namespace Framework;

namespace
{
	// Stands in for a window: a fixed preferred size, and a record of where it
	// was put.
	class CFixedObject : public CLayoutObject
	{
	public:
		CFixedObject(int width, int height, unsigned int horizontalStretch = 0, unsigned int verticalStretch = 0)
		    : CLayoutObject(horizontalStretch, verticalStretch)
		    , m_width(width)
		    , m_height(height)
		{
		}
		int GetPreferredWidth() override
		{
			return m_width;
		}
		int GetPreferredHeight() override
		{
			return m_height;
		}
		void ApplyGeometry() override
		{
			applied++;
		}
		int m_width;
		int m_height;
		int applied = 0;
	};

	std::shared_ptr<CFixedObject> Fixed(int width, int height = 23, unsigned int hs = 0, unsigned int vs = 0)
	{
		return std::make_shared<CFixedObject>(width, height, hs, vs);
	}

	struct SPAN
	{
		int start;
		int end;
	};

	// Compares left and right edges only, not heights. The ASSERT leaves this helper, not the
	// calling test; it keeps the loop from indexing spans past its end.
	void ExpectColumns(const std::vector<std::shared_ptr<CLayoutObject>>& objects, const std::vector<SPAN>& spans)
	{
		ASSERT_EQ(objects.size(), spans.size());
		for(size_t i = 0; i < objects.size(); i++)
		{
			EXPECT_EQ(objects[i]->GetLeft(), spans[i].start) << "object " << i;
			EXPECT_EQ(objects[i]->GetRight(), spans[i].end) << "object " << i;
		}
	}

	// 75, 75 and 100 pixels wide, spacing 5, optionally after a stretch.
	struct ROW
	{
		std::shared_ptr<CHorizontalLayout> layout = CHorizontalLayout::Create(5);
		// Null unless the constructor was asked for a leading stretch, so only tests that pass
		// true may list it among the expected columns.
		std::shared_ptr<CLayoutStretch> stretch;
		std::shared_ptr<CFixedObject> first = Fixed(75);
		std::shared_ptr<CFixedObject> second = Fixed(75);
		std::shared_ptr<CFixedObject> third = Fixed(100);

		explicit ROW(bool leadingStretch)
		{
			if(leadingStretch)
			{
				stretch = CLayoutStretch::Create();
				layout->AppendObject(stretch);
			}
			layout->AppendObject(first);
			layout->AppendObject(second);
			layout->AppendObject(third);
		}
		void Apply(int width)
		{
			layout->SetRect(0, 10, width, 33);
			layout->ApplyGeometry();
		}
	};
}

TEST(LayoutTest, FixedRowSharesTheSurplusAmongAllFiveItems)
{
	ROW row(false);
	EXPECT_EQ(row.layout->GetPreferredWidth(), 260);
	EXPECT_EQ(row.layout->GetPreferredHeight(), 23);
	row.Apply(300);
	// 40 spare pixels over five items (three windows, two spacers): 8 each.
	ExpectColumns({row.first, row.second, row.third}, {{0, 83}, {96, 179}, {192, 300}});
	EXPECT_EQ(row.first->GetTop(), 10);
	EXPECT_EQ(row.first->GetBottom(), 33);
	EXPECT_EQ(row.third->applied, 1);
}

TEST(LayoutTest, LeadingStretchTakesTheSurplus)
{
	// The stretch prefers no width but brings a spacer of its own, hence 265 instead of 260. It
	// takes 300 - 265 = 35, and the windows keep their preferred widths.
	ROW row(true);
	EXPECT_EQ(row.layout->GetPreferredWidth(), 265);
	row.Apply(300);
	ExpectColumns({row.stretch, row.first, row.second, row.third}, {{0, 35}, {40, 115}, {120, 195}, {200, 300}});
}

TEST(LayoutTest, TooNarrowShrinksInProportionAndLeavesTheStretchAlone)
{
	ROW row(true);
	// This pass gives the stretch its range of 0 to 35. The second places the windows as if the
	// stretch had no width, so the first starts at 4, inside that old range. By the formula the
	// third would lose 24 and end at 202; it is cut to the edge at 200.
	row.Apply(300);
	row.Apply(200);
	// 65 pixels short of 265: a spacer loses 65 * 5 / 265 = 1, a 75-pixel
	// window 65 * 75 / 265 = 18; the stretch keeps the range it had.
	ExpectColumns({row.stretch, row.first, row.second, row.third}, {{0, 35}, {4, 61}, {65, 122}, {126, 200}});
}

TEST(LayoutTest, MarginsWiderThanTheWindowCountAsZeroSize)
{
	ROW row(false);
	// A minimised window: the client rectangle less the margins is negative.
	row.layout->SetRect(10, 7, -10, -7);
	// The first window ends up 75 - 52 = 23 wide and a spacer 5 - 52 = -47, so the second starts
	// at 33 - 47 = -14, left of the first. Overlap is expected at this size.
	row.layout->ApplyGeometry();
	// Size 0, no stretch: (0 - 260) / 5 = -52 per item, and the last item ends
	// at the layout's own left.
	ExpectColumns({row.first, row.second, row.third}, {{10, 33}, {-14, 9}, {-38, 10}});
}

TEST(LayoutTest, StretchedObjectsShareByWeight)
{
	auto layout = CHorizontalLayout::Create(0);
	auto a = Fixed(10, 5, 1);
	auto b = Fixed(20, 5, 3);
	auto c = Fixed(30);
	layout->AppendObject(a);
	layout->AppendObject(b);
	layout->AppendObject(c);
	layout->SetRect(100, 0, 200, 5);
	layout->ApplyGeometry();
	// 40 spare: a gets 40 * 1 / 4 = 10, b 40 * 3 / 4 = 30, c ends at the edge.
	ExpectColumns({a, b, c}, {{100, 120}, {120, 170}, {170, 200}});
}

TEST(LayoutTest, AppendTakesThePreferredSizeOnce)
{
	auto layout = CHorizontalLayout::Create(5);
	auto a = Fixed(75);
	layout->AppendObject(a);
	// The row took 75 when a was appended, so this later change must not reach its preferred
	// width.
	a->m_width = 500;
	EXPECT_EQ(layout->GetPreferredWidth(), 75);
}

TEST(LayoutTest, EmptyLayoutAppliesNothing)
{
	auto layout = CVerticalLayout::Create(5);
	layout->SetRect(0, 0, 100, 100);
	layout->ApplyGeometry();
	EXPECT_EQ(layout->GetPreferredWidth(), 0);
	EXPECT_EQ(layout->GetPreferredHeight(), 0);
}

TEST(LayoutTest, VerticalLayoutPlacesAlongTheHeight)
{
	auto layout = CVerticalLayout::Create(5);
	auto label = Fixed(100, 14, 1, 0);
	auto edit = Fixed(120, 20, 1, 0);
	auto stretch = CLayoutStretch::Create();
	layout->AppendObject(label);
	layout->AppendObject(edit);
	layout->AppendObject(stretch);
	// Across the column the widest object counts, 120; along it the heights add up to 14 + 5 + 20
	// + 5 + 0 = 44.
	EXPECT_EQ(layout->GetPreferredWidth(), 120);
	EXPECT_EQ(layout->GetPreferredHeight(), 44);
	layout->SetRect(10, 7, 290, 101);
	layout->ApplyGeometry();
	// 94 high, 50 spare, all of it to the stretch (the only vertical stretch).
	EXPECT_EQ(label->GetTop(), 7);
	EXPECT_EQ(label->GetBottom(), 21);
	EXPECT_EQ(edit->GetTop(), 26);
	EXPECT_EQ(edit->GetBottom(), 46);
	EXPECT_EQ(stretch->GetTop(), 51);
	EXPECT_EQ(stretch->GetBottom(), 101);
	EXPECT_EQ(edit->GetLeft(), 10);
	EXPECT_EQ(edit->GetRight(), 290);
}

TEST(LayoutTest, GridColumnsFollowTheirWidestCells)
{
	auto grid = CGridLayout::Create(2);
	auto topLeft = Fixed(100, 20);
	auto bottomLeft = Fixed(80, 30);
	auto topRight = Fixed(50, 10);
	auto bottomRight = Fixed(70, 25);
	// The column comes first, then the row, so bottomLeft is (0, 1). Columns prefer 100 and 70 and
	// rows 20 and 30; with a spacing of 5 that makes 175 by 55.
	grid->SetObject(0, 0, topLeft);
	grid->SetObject(0, 1, bottomLeft);
	grid->SetObject(1, 0, topRight);
	grid->SetObject(1, 1, bottomRight);
	EXPECT_EQ(grid->GetPreferredWidth(), 175);
	EXPECT_EQ(grid->GetPreferredHeight(), 55);

	grid->SetRect(0, 0, 175, 55);
	grid->ApplyGeometry();
	ExpectColumns({topLeft, bottomLeft, topRight, bottomRight}, {{0, 100}, {0, 100}, {105, 175}, {105, 175}});
	EXPECT_EQ(topRight->GetTop(), 0);
	EXPECT_EQ(topRight->GetBottom(), 20);
	EXPECT_EQ(bottomLeft->GetTop(), 25);
	EXPECT_EQ(bottomLeft->GetBottom(), 55);

	// Nothing stretches: 100 more pixels over three column items, 33 each.
	grid->SetRect(10, 0, 285, 55);
	grid->ApplyGeometry();
	// Column 0 becomes 133 wide and the spacer 38, so column 1 starts at 10 + 133 + 38 = 181 and
	// ends at the edge.
	ExpectColumns({topLeft, topRight}, {{10, 143}, {181, 285}});
	EXPECT_EQ(bottomRight->applied, 2);
}

TEST(LayoutTest, GridRejectsCellsOutsideIt)
{
	auto grid = CGridLayout::Create(2);
	EXPECT_THROW(grid->SetObject(2, 0, Fixed(1)), std::out_of_range);
	EXPECT_THROW(grid->SetObject(0, 2, Fixed(1)), std::out_of_range);
}

TEST(LayoutTest, ExpressionsBuildNestedRowsAndColumns)
{
	auto label = Fixed(100, 14, 1, 0);
	auto edit = Fixed(100, 20, 1, 0);
	auto ok = Fixed(75, 23);
	auto cancel = Fixed(75, 23);
	// LayoutExpression wraps the first operand because two shared pointers have no operator+ of
	// their own; after that the sum takes plain pointers and nested containers alike.
	auto root =
	    VerticalLayoutContainer(LayoutExpression(label) + edit +
	                            HorizontalLayoutContainer(LayoutExpression(CLayoutStretch::Create()) + ok + cancel) +
	                            CLayoutStretch::Create())
	        .GetLayoutObject();
	ASSERT_NE(std::dynamic_pointer_cast<CVerticalLayout>(root), nullptr);
	// 14 + 5 + 20 + 5 + 23 + 5 + 0; the row prefers 0 + 5 + 75 + 5 + 75.
	EXPECT_EQ(root->GetPreferredHeight(), 72);
	EXPECT_EQ(root->GetPreferredWidth(), 160);

	// 10 pixels off the sides and 7 off the top and bottom of a 294 x 94
	// client: 8 spare pixels go to the final stretch, 114 to the row's.
	root->SetRect(10, 7, 284, 87);
	root->ApplyGeometry();
	// Down the column: 7 + 14 + 5 + 20 + 5 = 51. Along the row: the stretch covers 10 to 124, and
	// the spacer after it ends at 129, where ok starts.
	EXPECT_EQ(ok->GetTop(), 51);
	EXPECT_EQ(ok->GetBottom(), 74);
	EXPECT_EQ(cancel->GetRight(), 284);
	EXPECT_EQ(cancel->GetLeft(), 209);
	EXPECT_EQ(ok->GetLeft(), 129);
	EXPECT_EQ(ok->GetRight(), 204);
}
