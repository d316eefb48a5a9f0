#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <string>
#include <vector>
#include "SampleElf.h"
#include "framework/win32/MDIFrame.h"
#include "tests/framework/win32/TestWindow.h"
#include "ui_win32/debugger/ELFView.h"

namespace
{
	class CTestFrame : public Framework::Win32::CMDIFrame
	{
	public:
		CTestFrame()
		{
			Create(0, TestSupport::RegisterTestClass(), L"Frame", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
			       Framework::Win32::CRect(0, 0, 900, 700), nullptr);
			CreateClient();
		}
		~CTestFrame() override
		{
			Destroy();
		}
	};

	std::wstring ClassName(HWND window)
	{
		wchar_t name[64] = {};
		GetClassNameW(window, name, 64);
		return name;
	}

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
		HWND page;
		UINT state;
	};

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

	HWND Selected(HWND tree)
	{
		return GetItem(tree, reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0))).page;
	}

	void Select(HWND tree, const ITEM& item)
	{
		SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item.handle));
	}

	// The page's label and field texts: its children in creation order,
	// labels and edits taking turns.
	std::vector<std::pair<std::wstring, std::wstring>> Rows(HWND page)
	{
		std::vector<std::pair<std::wstring, std::wstring>> rows;
		HWND child = GetWindow(page, GW_CHILD);
		while(child)
		{
			HWND next = GetWindow(child, GW_HWNDNEXT);
			if(ClassName(child) != L"Static" || next == nullptr || ClassName(next) != L"Edit")
			{
				break;
			}
			EXPECT_TRUE(GetWindowLongW(next, GWL_STYLE) & ES_READONLY);
			rows.emplace_back(Text(child), Text(next));
			child = GetWindow(next, GW_HWNDNEXT);
		}
		return rows;
	}

	// The page's own state: the viewer itself may be hidden.
	bool Shown(HWND page)
	{
		return (GetWindowLongW(page, GWL_STYLE) & WS_VISIBLE) && IsWindowEnabled(page);
	}

	bool Hidden(HWND page)
	{
		return !(GetWindowLongW(page, GWL_STYLE) & WS_VISIBLE) && !IsWindowEnabled(page);
	}

	class ELFViewWindowTest : public testing::Test
	{
	protected:
		ELFViewWindowTest()
		    : m_view(*m_frame.GetClient())
		    , m_image(SampleElf::Build())
		    , m_elf(m_image.data(), static_cast<uint32_t>(m_image.size()))
		{
			ShowWindow(m_frame, SW_SHOW);
		}

		HWND Tree() const
		{
			return m_view.GetTreeView();
		}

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
	EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_CLIPCHILDREN),
	          static_cast<LONG>(WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_CLIPCHILDREN));
	EXPECT_FALSE(style & WS_VISIBLE);
	EXPECT_EQ(ClassName(Tree()), L"SysTreeView32");
	EXPECT_TRUE(GetItems(Tree(), nullptr).empty());
	EXPECT_EQ(GetWindow(m_view.GetContainer(), GW_CHILD), nullptr);

	// The close box only hides it.
	ShowWindow(m_view, SW_SHOW);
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
	EXPECT_EQ(page.right, area.right);
	EXPECT_EQ(page.bottom, area.bottom);
}

TEST_F(ELFViewWindowTest, PageTexts)
{
	m_view.SetELF(&m_elf);
	const auto roots = GetItems(Tree(), nullptr);
	ASSERT_EQ(roots.size(), 4u);
	typedef std::vector<std::pair<std::wstring, std::wstring>> ROWS;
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
	EXPECT_EQ(Rows(segments[0].page)[0].second, L"PT_LOAD");

	// Selecting "Sections" itself shows no page at all.
	Select(Tree(), roots[1]);
	EXPECT_TRUE(Hidden(segments[1].page));
	for(const auto& item : roots)
	{
		if(item.page)
		{
			EXPECT_TRUE(Hidden(item.page));
		}
	}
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
	m_view.SetELF(&m_elf);
	EXPECT_EQ(GetItems(Tree(), nullptr).size(), 4u);
	int children = 0;
	for(HWND child = GetWindow(m_view.GetContainer(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
	{
		children++;
	}
	EXPECT_EQ(children, 2 + 7 + 2);
}

TEST_F(ELFViewWindowTest, FilesWithoutSomeTables)
{
	struct
	{
		const char* name;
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
			image[offsetof(ELFHEADER, e_phnum)] = 0;
		}
		else if(c == 2)
		{
			image = SampleElf::Build();
			image[offsetof(ELFHEADER, e_shstrndx)] = 7;
		}
		else
		{
			image = SampleElf::Build();
			// ".strtab" becomes ".strtaX" in the name table at 0xD9.
			image[0xD9 + 26 + 6] = 'X';
		}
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
