/*
 * Drives a CELFView inside a real MDI frame and checks it from the outside, by sending messages to
 * its tree, pages and lists. A test hands a CELF to SetELF, reads the tree with GetItems, switches
 * pages with Select, then compares window texts, styles and rectangles. The link between the two
 * halves is the tree item's lParam, which carries the page's window handle, or null for a plain
 * grouping item. Images come from SampleElf or CElfImageBuilder, some of them altered byte by byte
 * before a CELF is built over them. Tests with a local image clear the view before that image goes
 * out of scope.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <random>
#include <windows.h>
#include <commctrl.h>
#include <string>
#include <vector>
#include "SampleElf.h"
#include "framework/win32/MDIFrame.h"
#include "tests/framework/win32/TestWindow.h"
#include "ui_win32/debugger/ELFView.h"
#include "ui_win32/debugger/MemoryView.h"

namespace
{
	// A bare MDI frame that supplies the client window a CELFView needs as its parent.
	class CTestFrame : public Framework::Win32::CMDIFrame
	{
	public:
		CTestFrame()
		{
			// The frame's window has to exist before CreateClient, which makes a child of it.
			Create(0, TestSupport::RegisterTestClass(), L"Frame", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
			       Framework::Win32::CRect(0, 0, 900, 700), nullptr);
			CreateClient();
		}
		~CTestFrame() override
		{
			// Destroying a window sends messages back to its object, so this happens here, while
			// the CMDIFrame part is still alive to receive them.
			Destroy();
		}
	};

	// The buffer starts zeroed, so a handle that isn't a window gives an empty string and the
	// comparison fails plainly.
	std::wstring ClassName(HWND window)
	{
		wchar_t name[64] = {};
		GetClassNameW(window, name, 64);
		return name;
	}

	// Works for controls as well as captions. The 256 passed to WM_GETTEXT counts the terminator,
	// so at most 255 characters come back.
	std::wstring Text(HWND window)
	{
		wchar_t text[256] = {};
		SendMessageW(window, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text));
		return text;
	}

	// A tree item as TVM_GETITEMW gives it.
	struct ITEM
	{
		HTREEITEM handle;
		std::wstring text;
		// Taken from the item's lParam; null for "Sections" and "Segments", which have no page of
		// their own.
		HWND page;
		// Holds just the bits asked for in GetItem's stateMask, expanded and selected.
		UINT state;
	};

	// A null or stale handle makes TVM_GETITEMW fail, which is reported as a test failure but
	// doesn't stop the test; the returned item then has empty text and a null page.
	ITEM GetItem(HWND tree, HTREEITEM handle)
	{
		wchar_t text[128] = {};
		TVITEMW item = {};
		item.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_PARAM | TVIF_STATE;
		item.hItem = handle;
		item.pszText = text;
		item.cchTextMax = 128;
		item.stateMask = TVIS_EXPANDED | TVIS_SELECTED;
		EXPECT_TRUE(SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
		return {handle, text, reinterpret_cast<HWND>(item.lParam), item.state};
	}

	// The items under parent (null: the roots), in order.
	std::vector<ITEM> GetItems(HWND tree, HTREEITEM parent)
	{
		std::vector<ITEM> items;
		// The root query takes no item, so the two cases need different flags. TVGN_CHILD finds
		// children whether or not the parent is expanded, so the result doesn't depend on what the
		// tree shows.
		auto handle = reinterpret_cast<HTREEITEM>(
		    parent ? SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(parent))
		           : SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
		while(handle)
		{
			items.push_back(GetItem(tree, handle));
			handle = reinterpret_cast<HTREEITEM>(
			    SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(handle)));
		}
		return items;
	}

	std::vector<std::wstring> Titles(const std::vector<ITEM>& items)
	{
		std::vector<std::wstring> titles;
		for(const auto& item : items)
		{
			titles.push_back(item.text);
		}
		return titles;
	}

	// Gives the selected item's page, not the item. With nothing selected the handle is null and
	// GetItem reports a failure.
	HWND Selected(HWND tree)
	{
		return GetItem(tree, reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0))).page;
	}

	// The tree notifies its parent during this call, so by the time it returns the view has
	// already switched pages and the caller may check them at once.
	void Select(HWND tree, const ITEM& item)
	{
		SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item.handle));
	}

	// The page's label and field texts: its children in creation order,
	// labels and edits taking turns.
	std::vector<std::pair<std::wstring, std::wstring>> Rows(HWND page)
	{
		// Reading stops at the first child that breaks the label and edit pattern. On a section
		// page that is the hex view, which follows the fields; a page that starts with another
		// control gives no rows.
		std::vector<std::pair<std::wstring, std::wstring>> rows;
		HWND child = GetWindow(page, GW_CHILD);
		while(child)
		{
			HWND next = GetWindow(child, GW_HWNDNEXT);
			if(ClassName(child) != L"Static" || next == nullptr || ClassName(next) != L"Edit")
			{
				break;
			}
			// Checked for each field that passes through here, so a test comparing texts also
			// proves that the fields can't be edited.
			EXPECT_TRUE(GetWindowLongW(next, GWL_STYLE) & ES_READONLY);
			rows.emplace_back(Text(child), Text(next));
			child = GetWindow(next, GW_HWNDNEXT);
		}
		return rows;
	}

	// The page's own state: the viewer itself may be hidden.
	bool Shown(HWND page)
	{
		// IsWindowVisible would also need every ancestor to be visible, and the viewer starts
		// hidden, so the page's own style bit is read instead. A page counts as shown only when it
		// is enabled too.
		return (GetWindowLongW(page, GWL_STYLE) & WS_VISIBLE) && IsWindowEnabled(page);
	}

	// The section page's hex view, found among its children.
	CMemoryView* FindMemoryView(HWND page)
	{
		for(HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
		{
			if(ClassName(child) == L"CMemoryView")
			{
				// The window's object is known only by its base class, hence the checked cast: an
				// object of another type gives null rather than a bad pointer.
				return dynamic_cast<CMemoryView*>(Framework::Win32::CWindow::GetClassPtr(child));
			}
		}
		return nullptr;
	}

	// Not the negation of Shown: a page that is visible but disabled, or hidden but enabled,
	// satisfies neither, so a half-finished switch fails whichever of the two is expected.
	bool Hidden(HWND page)
	{
		return !(GetWindowLongW(page, GWL_STYLE) & WS_VISIBLE) && !IsWindowEnabled(page);
	}

	// Gives each test a fresh frame, an empty viewer and the sample image with a reader over it.
	// No file is loaded yet; tests call SetELF themselves.
	class ELFViewWindowTest : public testing::Test
	{
	protected:
		ELFViewWindowTest()
		    : m_view(*m_frame.GetClient())
		    , m_image(SampleElf::Build())
		    , m_elf(m_image.data(), static_cast<uint32_t>(m_image.size()))
		{
			// Shows the frame alone. The viewer keeps its hidden state until a test shows it.
			ShowWindow(m_frame, SW_SHOW);
		}

		HWND Tree() const
		{
			return m_view.GetTreeView();
		}

		// Declaration order matters: the view's initialiser uses the frame's client, and the
		// reader's uses the image's data and size. Destruction runs backwards, so the view goes
		// before the frame; TheFrameMayGoFirst covers the opposite order.
		CTestFrame m_frame;
		CELFView m_view;
		std::vector<uint8_t> m_image;
		CELF m_elf;
	};
}

TEST_F(ELFViewWindowTest, HiddenEmptyChildOfTheClient)
{
	EXPECT_EQ(ClassName(m_view), L"OptionWindow");
	EXPECT_EQ(Text(m_view), L"ELF File Viewer");
	EXPECT_EQ(GetParent(m_view), m_frame.GetClient()->m_hWnd);
	EXPECT_TRUE(GetWindowLongW(m_view, GWL_EXSTYLE) & WS_EX_MDICHILD);
	const LONG style = GetWindowLongW(m_view, GWL_STYLE);
	// The mask picks out the required bits, all of which must be set; other style bits may have
	// any value.
	EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_CLIPCHILDREN),
	          static_cast<LONG>(WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_CLIPCHILDREN));
	EXPECT_FALSE(style & WS_VISIBLE);
	EXPECT_EQ(ClassName(Tree()), L"SysTreeView32");
	EXPECT_TRUE(GetItems(Tree(), nullptr).empty());
	EXPECT_EQ(GetWindow(m_view.GetContainer(), GW_CHILD), nullptr);

	// The close box only hides it.
	ShowWindow(m_view, SW_SHOW);
	// Takes the same route as the close box. Default handling would end in WM_CLOSE and destroy
	// the window, so the IsWindow check is what tells hiding from destroying.
	SendMessageW(m_view, WM_SYSCOMMAND, SC_CLOSE, 0);
	EXPECT_TRUE(IsWindow(m_view));
	EXPECT_FALSE(IsWindowVisible(m_view));
}

TEST_F(ELFViewWindowTest, TreeOfHeaderSectionsSegmentsAndSymbols)
{
	m_view.SetELF(&m_elf);
	const auto roots = GetItems(Tree(), nullptr);
	ASSERT_EQ(Titles(roots), (std::vector<std::wstring>{L"Header", L"Sections", L"Segments", L"Symbols"}));
	EXPECT_EQ(ClassName(roots[0].page), L"CELFHeaderView");
	EXPECT_EQ(roots[1].page, nullptr);
	EXPECT_EQ(roots[2].page, nullptr);
	EXPECT_EQ(ClassName(roots[3].page), L"CELFSymbolView");
	EXPECT_TRUE(roots[1].state & TVIS_EXPANDED);
	EXPECT_TRUE(roots[2].state & TVIS_EXPANDED);

	const auto sections = GetItems(Tree(), roots[1].handle);
	// The first section header has an empty name, so its title falls back to its index.
	EXPECT_EQ(Titles(sections), (std::vector<std::wstring>{L"Section 0", L".text", L".data", L".bss", L".symtab",
	                                                       L".strtab", L".shstrtab"}));
	for(const auto& section : sections)
	{
		EXPECT_EQ(ClassName(section.page), L"CELFSectionView");
		EXPECT_EQ(GetParent(section.page), m_view.GetContainer());
		EXPECT_TRUE(Hidden(section.page));
	}
	const auto segments = GetItems(Tree(), roots[2].handle);
	EXPECT_EQ(Titles(segments), (std::vector<std::wstring>{L"Segment 0", L"Segment 1"}));
	for(const auto& segment : segments)
	{
		EXPECT_EQ(ClassName(segment.page), L"CELFProgramView");
		EXPECT_TRUE(Hidden(segment.page));
	}
	EXPECT_TRUE(GetItems(Tree(), roots[0].handle).empty());
	EXPECT_TRUE(GetItems(Tree(), roots[3].handle).empty());

	// "Header" is selected and its page alone is shown, over the whole page
	// area.
	EXPECT_TRUE(roots[0].state & TVIS_SELECTED);
	EXPECT_EQ(Selected(Tree()), roots[0].page);
	EXPECT_TRUE(Shown(roots[0].page));
	EXPECT_TRUE(Hidden(roots[3].page));
	RECT area = {}, page = {};
	GetClientRect(m_view.GetContainer(), &area);
	GetClientRect(roots[0].page, &page);
	// Client rectangles start at 0, 0, so equal right and bottom edges mean equal sizes.
	EXPECT_EQ(page.right, area.right);
	EXPECT_EQ(page.bottom, area.bottom);
}

TEST_F(ELFViewWindowTest, PageTexts)
{
	m_view.SetELF(&m_elf);
	const auto roots = GetItems(Tree(), nullptr);
	ASSERT_EQ(roots.size(), 4u);
	typedef std::vector<std::pair<std::wstring, std::wstring>> ROWS;
	// Offsets, sizes and flags are eight hex digits, counts and indices decimal. The values fit
	// together: 0x34 header bytes plus 2 x 0x20 for the program headers end at 0x74, where .text
	// starts. A missing, extra or reordered row fails the comparison as well as a wrong text.
	EXPECT_EQ(Rows(roots[0].page), (ROWS{
	                                   {L"Type:", L"ET_EXEC"},
	                                   {L"Machine:", L"EM_MIPS"},
	                                   {L"Version:", L"EV_CURRENT"},
	                                   {L"Entry Point:", L"0x00100008"},
	                                   {L"Flags:", L"0x20924001"},
	                                   {L"Header Size:", L"0x00000034"},
	                                   {L"Program Header Table Offset:", L"0x00000034"},
	                                   {L"Program Header Size:", L"0x00000020"},
	                                   {L"Program Header Count:", L"2"},
	                                   {L"Section Header Table Offset:", L"0x00000108"},
	                                   {L"Section Header Size:", L"0x00000028"},
	                                   {L"Section Header Count:", L"7"},
	                                   {L"Section Header String Table Index:", L"6"},
	                               }));

	const auto sections = GetItems(Tree(), roots[1].handle);
	Select(Tree(), sections[SampleElf::TEXT]);
	EXPECT_TRUE(Hidden(roots[0].page));
	EXPECT_TRUE(Shown(sections[SampleElf::TEXT].page));
	// Known flag bits are spelled out after the number: 6 is 2 (SHF_ALLOC) plus 4 (SHF_EXECINSTR).
	EXPECT_EQ(Rows(sections[SampleElf::TEXT].page), (ROWS{
	                                                    {L"Type:", L"SHT_PROGBITS"},
	                                                    {L"Flags:", L"0x00000006 (SHF_ALLOC | SHF_EXECINSTR)"},
	                                                    {L"Address:", L"0x00100000"},
	                                                    {L"File Offset:", L"0x00000074"},
	                                                    {L"Size:", L"0x00000010"},
	                                                    {L"Section Link:", L"0"},
	                                                    {L"Info:", L"0"},
	                                                    {L"Alignment:", L"0x00000008"},
	                                                    {L"Entry Size:", L"0x00000000"},
	                                                }));

	const auto segments = GetItems(Tree(), roots[2].handle);
	Select(Tree(), segments[1]);
	EXPECT_TRUE(Hidden(sections[SampleElf::TEXT].page));
	EXPECT_TRUE(Shown(segments[1].page));
	// A type without a name in the viewer keeps its number in the text, so nothing is lost.
	EXPECT_EQ(Rows(segments[1].page), (ROWS{
	                                      {L"Type:", L"Unknown (0x70000000)"},
	                                      {L"Offset:", L"0x0000008C"},
	                                      {L"Virtual Address:", L"0x00000000"},
	                                      {L"Physical Address:", L"0x00000000"},
	                                      {L"File Size:", L"0x00000000"},
	                                      {L"Memory Size:", L"0x00000000"},
	                                      {L"Flags:", L"0x00000004"},
	                                      {L"Alignment:", L"0x00000004"},
	                                  }));
	Select(Tree(), segments[0]);
	ASSERT_EQ(Rows(segments[0].page).size(), 8u);
	EXPECT_EQ(Rows(segments[0].page)[0].second, L"PT_LOAD");
	// Row 5 is the memory size, 0x58: 0x10 bytes of .text, 8 of .data and 0x40 of .bss. The last
	// has no bytes in the file.
	EXPECT_EQ(Rows(segments[0].page)[5].second, L"0x00000058");

	// Selecting "Sections" itself shows no page at all.
	Select(Tree(), roots[1]);
	EXPECT_TRUE(Hidden(segments[1].page));
	for(const auto& item : roots)
	{
		// Grouping items have no page, and a null handle would pass Hidden without testing
		// anything.
		if(item.page)
		{
			EXPECT_TRUE(Hidden(item.page));
		}
	}
}

TEST_F(ELFViewWindowTest, SectionHexViews)
{
	m_view.SetELF(&m_elf);
	const auto roots = GetItems(Tree(), nullptr);
	ASSERT_EQ(roots.size(), 4u);
	const auto sections = GetItems(Tree(), roots[1].handle);
	ASSERT_EQ(sections.size(), 7u);

	// .text: addiu v0, zero, 1 (0x24020001) first, least significant byte
	// first; .data: 0x44332211, 0x88776655.
	struct
	{
		unsigned int section;
		std::vector<std::wstring> bytes;
	} cases[] = {
	    {SampleElf::TEXT,
	     {L"01", L"00", L"02", L"24", L"08", L"00", L"E0", L"03", L"00", L"00", L"00", L"00", L"00", L"00", L"00",
	      L"00"}},
	    {SampleElf::DATA, {L"11", L"22", L"33", L"44", L"55", L"66", L"77", L"88"}},
	    {SampleElf::BSS, {}},
	    {0, {}},
	};
	// .bss and the null section are expected to have a view of size 0 rather than no view. For
	// .bss this holds although its header gives a size of 0x40, since a NOBITS section has no
	// bytes in the file.
	for(const auto& c : cases)
	{
		HWND page = sections[c.section].page;
		Select(Tree(), sections[c.section]);
		ASSERT_TRUE(Shown(page)) << c.section;
		CMemoryView* view = FindMemoryView(page);
		ASSERT_NE(view, nullptr) << c.section;
		EXPECT_EQ(view->GetSize(), c.bytes.size()) << c.section;
		for(uint32_t i = 0; i < c.bytes.size(); i++)
		{
			EXPECT_EQ(view->GetByteText(i), c.bytes[i]) << c.section << ", " << i;
		}
		// The view takes what the fields leave, below them.
		RECT pageClient = {}, viewRect = {};
		GetClientRect(page, &pageClient);
		GetWindowRect(*view, &viewRect);
		// The rectangle comes in screen coordinates; mapping it as two points turns both corners
		// into page coordinates.
		MapWindowPoints(HWND_DESKTOP, page, reinterpret_cast<POINT*>(&viewRect), 2);
		EXPECT_EQ(viewRect.left, 10);
		EXPECT_EQ(viewRect.right, pageClient.right - 10);
		EXPECT_EQ(viewRect.bottom, pageClient.bottom - 10);
		// Nine field rows of 20 pixels each take 180, so a view starting at or above that would
		// cover them.
		EXPECT_GT(viewRect.top, 9 * 20);
	}

	// The NOBITS page still shows its fields.
	Select(Tree(), sections[SampleElf::BSS]);
	const auto rows = Rows(sections[SampleElf::BSS].page);
	ASSERT_EQ(rows.size(), 9u);
	EXPECT_EQ(rows[0].second, L"SHT_NOBITS");
	EXPECT_EQ(rows[1].second, L"0x00000003 (SHF_WRITE | SHF_ALLOC)");
	EXPECT_EQ(rows[4].second, L"0x00000040");
}

// A section whose header claims more than the file holds: the hex view is cut, while the size
// field still shows the header's value.
TEST_F(ELFViewWindowTest, SectionViewCutToTheImage)
{
	// .text said to run 0x1000 bytes from 0x210: only the 16 bytes up to the
	// image's end are shown.
	const uint32_t text = 0x108 + SampleElf::TEXT * sizeof(ELFSECTIONHEADER);
	uint32_t offset = 0x210, size = 0x1000;
	memcpy(&m_image[text + offsetof(ELFSECTIONHEADER, sh_offset)], &offset, 4);
	memcpy(&m_image[text + offsetof(ELFSECTIONHEADER, sh_size)], &size, 4);
	// A new reader is built after the edits, so the test doesn't depend on what m_elf took from
	// the image when it was constructed. The image ends at 0x108 + 7 x 0x28 = 0x220, which leaves
	// 16 bytes from 0x210.
	CELF elf(m_image.data(), static_cast<uint32_t>(m_image.size()));
	m_view.SetELF(&elf);
	const auto roots = GetItems(Tree(), nullptr);
	const auto sections = GetItems(Tree(), roots[1].handle);
	Select(Tree(), sections[SampleElf::TEXT]);
	CMemoryView* view = FindMemoryView(sections[SampleElf::TEXT].page);
	ASSERT_NE(view, nullptr);
	EXPECT_EQ(view->GetSize(), 16u);
	EXPECT_EQ(Rows(sections[SampleElf::TEXT].page)[4].second, L"0x00001000");
	// The reader is a local and dies before the fixture's view, so the pages built on it are
	// destroyed first.
	m_view.SetELF(nullptr);
}

TEST_F(ELFViewWindowTest, SymbolList)
{
	m_view.SetELF(&m_elf);
	const auto roots = GetItems(Tree(), nullptr);
	ASSERT_EQ(roots.size(), 4u);
	Select(Tree(), roots[3]);
	EXPECT_TRUE(Shown(roots[3].page));
	HWND list = GetWindow(roots[3].page, GW_CHILD);
	ASSERT_EQ(ClassName(list), L"SysListView32");
	EXPECT_TRUE(GetWindowLongW(list, GWL_STYLE) & LVS_REPORT);
	EXPECT_TRUE(SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_FULLROWSELECT);

	const wchar_t* const columns[] = {L"Name", L"Address", L"Size", L"Type", L"Binding", L"Section"};
	for(int i = 0; i < 6; i++)
	{
		wchar_t text[32] = {};
		LVCOLUMNW column = {};
		column.mask = LVCF_TEXT;
		column.pszText = text;
		column.cchTextMax = 32;
		ASSERT_TRUE(SendMessageW(list, LVM_GETCOLUMNW, i, reinterpret_cast<LPARAM>(&column)));
		EXPECT_STREQ(text, columns[i]);
	}

	// Ordinary section indices appear as decimal numbers, reserved ones by name. The 3 for
	// "buffer" is .bss in the tree's order. The first and last symbols have no name and give an
	// empty cell.
	const wchar_t* const rows[4][6] = {
	    {L"", L"0x00000000", L"0x00000000", L"STT_NOTYPE", L"STB_LOCAL", L"SHN_UNDEF"},
	    {L"main", L"0x00100000", L"0x00000010", L"STT_FUNC", L"STB_GLOBAL", L"1"},
	    {L"buffer", L"0x00100018", L"0x00000040", L"STT_OBJECT", L"STB_WEAK", L"3"},
	    {L"", L"0xFFFFFFF0", L"0x00000000", L"STT_FILE", L"STB_LOCAL", L"SHN_ABS"},
	};
	ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 4);
	for(int row = 0; row < 4; row++)
	{
		for(int column = 0; column < 6; column++)
		{
			wchar_t text[64] = {};
			LVITEMW item = {};
			item.iSubItem = column;
			item.pszText = text;
			item.cchTextMax = 64;
			// The result is the text's length, which is 0 for an empty name, so it can't serve as
			// a success check; the text comparison does that.
			SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
			EXPECT_STREQ(text, rows[row][column]) << row << ", " << column;
		}
	}
}

TEST_F(ELFViewWindowTest, ClearingLeavesNothing)
{
	m_view.SetELF(&m_elf);
	const auto roots = GetItems(Tree(), nullptr);
	ASSERT_EQ(roots.size(), 4u);
	std::vector<HWND> pages;
	for(const auto& root : roots)
	{
		if(root.page)
		{
			pages.push_back(root.page);
		}
		for(const auto& child : GetItems(Tree(), root.handle))
		{
			pages.push_back(child.page);
		}
	}
	// Header and Symbols, seven sections, two segments. Handles are collected before clearing,
	// because the tree items that carry them go away too.
	ASSERT_EQ(pages.size(), 2u + 7u + 2u);

	m_view.SetELF(nullptr);
	EXPECT_TRUE(GetItems(Tree(), nullptr).empty());
	EXPECT_EQ(GetWindow(m_view.GetContainer(), GW_CHILD), nullptr);
	for(HWND page : pages)
	{
		EXPECT_FALSE(IsWindow(page));
	}

	// And it fills again from scratch.
	m_view.SetELF(&m_elf);
	EXPECT_EQ(GetItems(Tree(), nullptr).size(), 4u);
	// Loading over a loaded view, without clearing in between. The count of children below shows
	// that the old pages were replaced: 11 windows, not 22.
	m_view.SetELF(&m_elf);
	EXPECT_EQ(GetItems(Tree(), nullptr).size(), 4u);
	int children = 0;
	for(HWND child = GetWindow(m_view.GetContainer(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
	{
		children++;
	}
	EXPECT_EQ(children, 2 + 7 + 2);
}

// Leaves out or damages one table at a time and checks which root items remain. The header and
// "Sections" items stay in every case, even with no sections to list.
TEST_F(ELFViewWindowTest, FilesWithoutSomeTables)
{
	struct
	{
		const char* name;
		// Null for the cases that alter a finished image instead; the loop calls it just for the
		// first one.
		void (*change)(CElfImageBuilder&);
		std::vector<std::wstring> roots;
		size_t sections;
		const wchar_t* firstTitle;
	} cases[] = {
	    {"no section headers",
	     [](CElfImageBuilder& builder)
	     {
		     builder.SetNameTable(false);
		     builder.Header().e_shstrndx = 0;
	     },
	     {L"Header", L"Sections", L"Segments"},
	     0,
	     nullptr},
	    {"no programs", nullptr, {L"Header", L"Sections", L"Symbols"}, 7, L"Section 0"},
	    {"name table index out of range", nullptr, {L"Header", L"Sections", L"Segments"}, 7, L"Section 0"},
	    {".symtab without .strtab", nullptr, {L"Header", L"Sections", L"Segments"}, 7, L"Section 0"},
	};
	for(size_t c = 0; c < std::size(cases); c++)
	{
		std::vector<uint8_t> image;
		if(c == 0)
		{
			CElfImageBuilder builder;
			cases[c].change(builder);
			ELFPROGRAMHEADER load = {1, 0, 0x00100000, 0x00100000, 0, 0, 7, 0x10};
			builder.AddProgram(load);
			image = builder.Build();
			// The builder always writes the null section: drop the table.
			image[offsetof(ELFHEADER, e_shnum)] = 0;
		}
		else if(c == 1)
		{
			image = SampleElf::Build();
			// Writing the low byte is enough: the field is a little-endian 16-bit count and the
			// sample's value of 2 has a zero high byte.
			image[offsetof(ELFHEADER, e_phnum)] = 0;
		}
		else if(c == 2)
		{
			image = SampleElf::Build();
			// The sample has sections 0 to 6, so 7 is the first index out of range. Without names
			// the titles fall back to indices, and the "Symbols" item is gone too, although the
			// symbol table's contents are untouched.
			image[offsetof(ELFHEADER, e_shstrndx)] = 7;
		}
		else
		{
			image = SampleElf::Build();
			// ".strtab" becomes ".strtaX" in the name table at 0xD9.
			image[0xD9 + 26 + 6] = 'X';
		}
		// The image is complete by now. The reader takes a pointer into the vector, so the vector
		// mustn't be resized after this.
		CELF elf(image.data(), static_cast<uint32_t>(image.size()));
		m_view.SetELF(&elf);
		const auto roots = GetItems(Tree(), nullptr);
		EXPECT_EQ(Titles(roots), cases[c].roots) << cases[c].name;
		ASSERT_GE(roots.size(), 2u);
		const auto sections = GetItems(Tree(), roots[1].handle);
		EXPECT_EQ(sections.size(), cases[c].sections) << cases[c].name;
		if(c == 2)
		{
			for(size_t i = 0; i < sections.size(); i++)
			{
				EXPECT_EQ(sections[i].text, L"Section " + std::to_wstring(i));
			}
		}
		else if(c == 3)
		{
			EXPECT_EQ(sections[SampleElf::STRTAB].text, L".strtaX");
		}
		EXPECT_TRUE(Shown(roots[0].page)) << cases[c].name;
		m_view.SetELF(nullptr);
	}
}

// The tree stops at 1024 entries per table, so indices 0 to 1023 get pages. Both tables here go
// past that limit, by different amounts.
TEST_F(ELFViewWindowTest, PagesForTheFirst1024SectionsAndSegments)
{
	CElfImageBuilder builder;
	for(int i = 1; i < 1100; i++)
	{
		builder.AddSection(".s" + std::to_string(i), 1, {static_cast<uint8_t>(i)});
	}
	for(int i = 0; i < 1030; i++)
	{
		// The index goes into the virtual address, so a page's text proves which header it reads:
		// 1023 shows as 0x000003FF.
		ELFPROGRAMHEADER program = {1, 0, static_cast<uint32_t>(i), 0, 0, 0, 0, 0};
		builder.AddProgram(program);
	}
	auto image = builder.Build();
	CELF elf(image.data(), static_cast<uint32_t>(image.size()));
	// 1099 named sections, the null section and the name table make 1101.
	ASSERT_EQ(elf.GetHeader().e_shnum, 1101);
	m_view.SetELF(&elf);
	const auto roots = GetItems(Tree(), nullptr);
	ASSERT_EQ(Titles(roots), (std::vector<std::wstring>{L"Header", L"Sections", L"Segments"}));
	const auto sections = GetItems(Tree(), roots[1].handle);
	ASSERT_EQ(sections.size(), 1024u);
	EXPECT_EQ(sections[1023].text, L".s1023");
	const auto segments = GetItems(Tree(), roots[2].handle);
	ASSERT_EQ(segments.size(), 1024u);
	EXPECT_EQ(segments[1023].text, L"Segment 1023");
	Select(Tree(), segments[1023]);
	EXPECT_EQ(Rows(segments[1023].page)[2].second, L"0x000003FF");
	// The header still gives the file's own counts.
	EXPECT_EQ(Rows(roots[0].page)[8].second, L"1030");
	EXPECT_EQ(Rows(roots[0].page)[11].second, L"1101");
	m_view.SetELF(nullptr);
}

TEST_F(ELFViewWindowTest, LargeSymbolTable)
{
	// 50000 functions named "f" at 0x00100000 + 4 x i: the list asks for the
	// rows it shows.
	CElfImageBuilder builder;
	std::vector<uint8_t> symbols;
	for(uint32_t i = 0; i < 50000; i++)
	{
		const auto entry = CElfImageBuilder::Symbol(1, 0x00100000 + 4 * i, 4, 0x12, 1);
		symbols.insert(symbols.end(), entry.begin(), entry.end());
	}
	const unsigned int table = builder.AddSection(".symtab", 2, symbols);
	// Three bytes with the terminator: an empty name at offset 0 and "f" at offset 1, the name
	// offset given to each symbol.
	const char strings[] = "\0f";
	const unsigned int names =
	    builder.AddSection(".strtab", 3, std::vector<uint8_t>(strings, strings + sizeof(strings)));
	// The link can be set only now, since the string table's index isn't known until it has been
	// added.
	builder.Section(table).sh_link = names;
	auto image = builder.Build();
	CELF elf(image.data(), static_cast<uint32_t>(image.size()));
	m_view.SetELF(&elf);
	const auto roots = GetItems(Tree(), nullptr);
	ASSERT_EQ(Titles(roots), (std::vector<std::wstring>{L"Header", L"Sections", L"Symbols"}));
	Select(Tree(), roots[2]);
	HWND list = GetWindow(roots[2].page, GW_CHILD);
	ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 50000);
	// Samples both ends of the list. The last address is 0x00100000 + 4 x 49999, and 199996 is
	// 0x30D3C, giving 0x00130D3C.
	const struct
	{
		int row;
		int column;
		const wchar_t* text;
	} cases[] = {
	    {0, 0, L"f"}, {0, 1, L"0x00100000"}, {49999, 1, L"0x00130D3C"}, {49999, 3, L"STT_FUNC"}, {49999, 5, L"1"},
	};
	for(const auto& c : cases)
	{
		wchar_t text[64] = {};
		LVITEMW item = {};
		item.iSubItem = c.column;
		item.pszText = text;
		item.cchTextMax = 64;
		SendMessageW(list, LVM_GETITEMTEXTW, c.row, reinterpret_cast<LPARAM>(&item));
		EXPECT_STREQ(text, c.text) << c.row << ", " << c.column;
	}
	m_view.SetELF(nullptr);
}

TEST_F(ELFViewWindowTest, TreeTakesAQuarterAndPagesFillTheirArea)
{
	m_view.SetELF(&m_elf);
	m_view.Show(SW_SHOW);
	// A client area 805 pixels wide: 25 + 5 + 75 asked for, the 700 left
	// shared 1 : 3.
	SetWindowPos(m_view, nullptr, 0, 0, 900, 500, SWP_NOZORDER);
	RECT client = {};
	GetClientRect(m_view, &client);
	SetWindowPos(m_view, nullptr, 0, 0, 900 + (805 - client.right), 500, SWP_NOZORDER);
	GetClientRect(m_view, &client);
	ASSERT_EQ(client.right, 805);

	RECT tree = {}, area = {};
	GetWindowRect(Tree(), &tree);
	GetWindowRect(m_view.GetContainer(), &area);
	MapWindowPoints(HWND_DESKTOP, m_view, reinterpret_cast<POINT*>(&tree), 2);
	MapWindowPoints(HWND_DESKTOP, m_view, reinterpret_cast<POINT*>(&area), 2);
	// A quarter of the spare 700 is 175, so the tree gets 25 + 175 = 200. After the 5 pixel gap
	// the page area starts at 205 and gets 75 + 525 = 600, ending at 805.
	EXPECT_EQ(tree.left, 0);
	EXPECT_EQ(tree.right, 200);
	EXPECT_EQ(area.left, 205);
	EXPECT_EQ(area.right, 805);
	EXPECT_EQ(tree.top, 0);
	EXPECT_EQ(tree.bottom, client.bottom);

	// The shown page follows the area; the header's grid rows keep their
	// height, 10 pixels in.
	const auto roots = GetItems(Tree(), nullptr);
	RECT areaClient = {}, page = {};
	GetClientRect(m_view.GetContainer(), &areaClient);
	GetClientRect(roots[0].page, &page);
	EXPECT_EQ(page.right, areaClient.right);
	EXPECT_EQ(page.bottom, areaClient.bottom);
	HWND firstLabel = GetWindow(roots[0].page, GW_CHILD);
	RECT label = {};
	GetWindowRect(firstLabel, &label);
	MapWindowPoints(HWND_DESKTOP, roots[0].page, reinterpret_cast<POINT*>(&label), 2);
	EXPECT_EQ(label.left, 10);
	EXPECT_EQ(label.top, 10);
	EXPECT_EQ(label.bottom - label.top, 20);

	// The symbol list sits 10 pixels in on every side.
	Select(Tree(), roots[3]);
	HWND list = GetWindow(roots[3].page, GW_CHILD);
	RECT listRect = {};
	GetWindowRect(list, &listRect);
	MapWindowPoints(HWND_DESKTOP, roots[3].page, reinterpret_cast<POINT*>(&listRect), 2);
	EXPECT_EQ(listRect.left, 10);
	EXPECT_EQ(listRect.top, 10);
	EXPECT_EQ(listRect.right, areaClient.right - 10);
	EXPECT_EQ(listRect.bottom, areaClient.bottom - 10);

	// A section page hands the focus to its hex view.
	const auto sections = GetItems(Tree(), roots[1].handle);
	Select(Tree(), sections[SampleElf::TEXT]);
	// The focus goes to the page, not the view; finding it on the view afterwards shows that the
	// page passed it on.
	SetFocus(sections[SampleElf::TEXT].page);
	CMemoryView* view = FindMemoryView(sections[SampleElf::TEXT].page);
	ASSERT_NE(view, nullptr);
	EXPECT_EQ(GetFocus(), view->m_hWnd);
}

TEST_F(ELFViewWindowTest, ScrambledFilesShowEveryPage)
{
	// Shown, so that the pages and hex views paint what they read.
	m_view.Show(SW_SHOW);
	// A fixed seed makes the damage the same on every run, so a failing round can be repeated.
	std::mt19937 random(106);
	for(int round = 0; round < 12; round++)
	{
		// Section headers and name table scrambled, the header left whole.
		auto image = SampleElf::Build();
		for(int i = 0; i < 6; i++)
		{
			// Starts at the name table and leaves room for four bytes. With 0x220 (544) bytes the
			// offset runs from 217 to 539, so the write stays inside the image and the ELF header
			// isn't touched.
			const uint32_t at = 0xD9 + random() % (image.size() - 0xD9 - 4);
			const uint32_t pick = random() % 3;
			// Mixes three kinds of value: arbitrary ones, small ones that fall inside or just past
			// the image, and all ones, which tempts offset plus size sums to overflow.
			const uint32_t value = (pick == 0) ? random() : (pick == 1) ? random() % 0x300 : 0xFFFFFFFF;
			memcpy(&image[at], &value, 4);
		}
		CELF elf(image.data(), static_cast<uint32_t>(image.size()));
		m_view.SetELF(&elf);
		const auto roots = GetItems(Tree(), nullptr);
		ASSERT_GE(roots.size(), 2u);
		EXPECT_EQ(roots[0].text, L"Header");
		EXPECT_EQ(roots[1].text, L"Sections");
		// The section count lies in the untouched ELF header, so seven items are due however bad
		// their headers are.
		EXPECT_EQ(GetItems(Tree(), roots[1].handle).size(), 7u);
		for(const auto& root : roots)
		{
			Select(Tree(), root);
			const auto children = GetItems(Tree(), root.handle);
			for(unsigned int i = 0; i < children.size(); i++)
			{
				Select(Tree(), children[i]);
				ASSERT_TRUE(Shown(children[i].page));
				CMemoryView* view = FindMemoryView(children[i].page);
				if(root.text == L"Sections")
				{
					ASSERT_NE(view, nullptr);
					// Whatever the header says, the view stays inside the image.
					const ELFSECTIONHEADER* section = elf.GetSection(i);
					// The offset is compared before subtracting; otherwise one past the end would
					// wrap to a huge unsigned remainder and the limit would mean nothing.
					const uint32_t left = (section->sh_offset < image.size())
					                          ? static_cast<uint32_t>(image.size()) - section->sh_offset
					                          : 0;
					EXPECT_LE(view->GetSize(), std::min(left, section->sh_size));
					if(section->sh_type == 8)
					{
						EXPECT_EQ(view->GetSize(), 0u);
					}
					// Paints at once if anything needs painting, while this page is still the
					// shown one, instead of waiting for a message loop that the test doesn't run.
					UpdateWindow(*view);
				}
			}
			if(root.text == L"Symbols")
			{
				HWND list = GetWindow(root.page, GW_CHILD);
				const LRESULT count = SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
				// A symbol entry takes 16 bytes, so the image can't hold more than its size
				// divided by 16, whatever the section header claims.
				EXPECT_LE(count, static_cast<LRESULT>(image.size() / 16));
				UpdateWindow(list);
			}
		}
		m_view.SetELF(nullptr);
	}
}

// The reverse of the fixture's teardown: here the parent window is destroyed while the CELFView
// object still exists.
TEST(ELFViewTeardownTest, TheFrameMayGoFirst)
{
	const auto image = SampleElf::Build();
	CELF elf(image.data(), static_cast<uint32_t>(image.size()));
	auto frame = std::make_unique<CTestFrame>();
	auto view = std::make_unique<CELFView>(*frame->GetClient());
	view->SetELF(&elf);
	const auto roots = GetItems(view->GetTreeView(), nullptr);
	ASSERT_EQ(roots.size(), 4u);
	const auto sections = GetItems(view->GetTreeView(), roots[1].handle);
	// Puts a section page with its hex view on display, so the teardown also covers nested child
	// windows.
	Select(view->GetTreeView(), sections[SampleElf::TEXT]);
	// Kept separately, because the view's own handle is expected to be null once the window is
	// gone.
	HWND window = *view;

	// The windows die with the frame; the objects after them.
	frame.reset();
	EXPECT_FALSE(IsWindow(window));
	// The cleared handle leaves the object's destructor with no dead window to act on.
	EXPECT_EQ(view->m_hWnd, nullptr);
	view.reset();
}
