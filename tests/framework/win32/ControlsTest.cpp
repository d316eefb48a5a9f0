/*
 * Creates real Win32 controls, mostly on a fresh CTestWindow parent, and reads them back with
 * plain Win32 calls and messages, so a wrapper is judged by what the window itself reports. Where
 * the result can't be read back, a test steps into the path instead: a replacement window
 * procedure records a message, an owner window answers notifications, or hand-built notification
 * headers are passed in. The file dialog tests swap in a scripted user, or drive the real dialog
 * with an actor that must be set up before the blocking call. File-scope records are reset before
 * use because a window procedure can't carry captured state.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "framework/win32/Button.h"
#include "framework/win32/ComboBox.h"
#include "framework/win32/DefaultFont.h"
#include "framework/win32/Edit.h"
#include "framework/win32/ListBox.h"
#include "framework/win32/ListView.h"
#include "framework/win32/OpenFileDialog.h"
#include "framework/win32/ScriptedUserInteraction.h"
#include "framework/win32/ScrollBar.h"
#include "framework/win32/Static.h"
#include "framework/win32/StatusBar.h"
#include "framework/win32/ToolBar.h"
#include "framework/win32/TreeView.h"
#include "TestWindow.h"

using namespace Framework::Win32;
using TestSupport::CTestWindow;

namespace
{
	// The width and height suit a small control; no test compares a control's position with it.
	const CRect SOME_RECT(10, 10, 110, 40);

	std::wstring ClassOf(HWND window)
	{
		wchar_t name[64] = {};
		GetClassNameW(window, name, 64);
		return name;
	}

	// Pairs a live control with what its window should report. The styles and exStyles hold the
	// bits that must be present, not the full value, and name labels a failure in the trace.
	struct CONTROLCASE
	{
		const char* name;
		// Owns the wrapper. The vector of cases is declared after the parent window, so the
		// controls are destroyed while their parent still exists.
		std::unique_ptr<CWindow> control;
		const wchar_t* className;
		DWORD styles;
		DWORD exStyles;
		// False is checked too: such a control must not report the shared default font handle.
		bool defaultFont;
	};
}

TEST(ControlsTest, ControlsAreMadeOfTheirClassesAndStyles)
{
	CTestWindow parent(500, 400);
	std::vector<CONTROLCASE> cases;
	cases.push_back({"static frame", std::make_unique<CStatic>(SOME_RECT, parent, SS_ETCHEDFRAME), L"Static",
	                 SS_ETCHEDFRAME, 0, false});
	cases.push_back(
	    {"static label", std::make_unique<CStatic>(parent, L"Label", SS_RIGHT), L"Static", SS_RIGHT, 0, true});
	cases.push_back({"button", std::make_unique<CButton>(SOME_RECT, L"OK", parent, BS_DEFPUSHBUTTON), L"Button",
	                 BS_DEFPUSHBUTTON, 0, true});
	cases.push_back({"edit", std::make_unique<CEdit>(SOME_RECT, parent, L"text", ES_READONLY, WS_EX_CLIENTEDGE),
	                 L"Edit", ES_READONLY, WS_EX_CLIENTEDGE, true});
	// The combo box hands WS_VSCROLL on to its drop-down list.
	cases.push_back(
	    {"combo box", std::make_unique<CComboBox>(SOME_RECT, parent), L"ComboBox", CBS_DROPDOWNLIST, 0, true});
	cases.push_back(
	    {"list box", std::make_unique<CListBox>(SOME_RECT, parent), L"ListBox", LBS_SORT, WS_EX_CLIENTEDGE, true});
	cases.push_back({"list view", std::make_unique<CListView>(SOME_RECT, parent, LVS_REPORT), L"SysListView32",
	                 LVS_REPORT, WS_EX_CLIENTEDGE, false});
	cases.push_back({"tree view", std::make_unique<CTreeView>(SOME_RECT, parent), L"SysTreeView32",
	                 TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS, WS_EX_CLIENTEDGE, false});
	cases.push_back({"tool bar", std::make_unique<CToolBar>(parent), L"ToolbarWindow32", TBSTYLE_TOOLTIPS, 0, false});
	cases.push_back({"status bar", std::make_unique<CStatusBar>(parent), L"msctls_statusbar32", 0, 0, false});
	for(const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		HWND window = c.control->m_hWnd;
		ASSERT_NE(window, nullptr);
		// Window class names are not case-sensitive, so the comparison ignores case and doesn't
		// depend on how the system spells the registered name.
		EXPECT_EQ(_wcsicmp(ClassOf(window).c_str(), c.className), 0) << ClassOf(window).c_str();
		EXPECT_EQ(GetParent(window), parent.m_hWnd);
		const DWORD style = GetWindowLongW(window, GWL_STYLE);
		// Masking first lets extra bits pass, such as scroll bar styles, and fails when a wanted
		// one is missing. For the status bar, with styles 0, this still demands WS_CHILD and
		// WS_VISIBLE.
		EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE | c.styles), WS_CHILD | WS_VISIBLE | c.styles);
		EXPECT_EQ(GetWindowLongW(window, GWL_EXSTYLE) & c.exStyles, c.exStyles);
		EXPECT_EQ(GetDlgCtrlID(window), 0);
		const HFONT font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
		// Compares handles, not font descriptions. A control that was never sent WM_SETFONT may
		// answer null here, which counts as not having the default font.
		EXPECT_EQ(font == GetDefaultFont(), c.defaultFont);
	}
}

TEST(ControlsTest, DefaultFontIsTheSystemMessageFont)
{
	NONCLIENTMETRICSW metrics = {};
	// The first 500 bytes of the wide structure end just before iPaddedBorderWidth, its last
	// field. The size in cbSize and the one passed to the call must agree, and lfMessageFont lies
	// within those bytes.
	metrics.cbSize = 500;
	ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 500, &metrics, 0));
	LOGFONTW font = {};
	ASSERT_NE(GetObjectW(GetDefaultFont(), sizeof(font), &font), 0);
	EXPECT_STREQ(font.lfFaceName, metrics.lfMessageFont.lfFaceName);
	EXPECT_EQ(font.lfHeight, metrics.lfMessageFont.lfHeight);
	// Two calls must give the same handle. The font check over the control cases relies on this,
	// since it compares a handle set earlier with a later call's result.
	EXPECT_EQ(GetDefaultFont(), GetDefaultFont());
}

TEST(ControlsTest, StatusBarSplitsSeventyThirty)
{
	CTestWindow parent(1000, 300);
	CStatusBar statusBar(parent);
	// The edges expected below are computed from this width, so the test stops here if the bar
	// doesn't fill its parent's 1000 pixels.
	ASSERT_EQ(statusBar.GetClientRect().Width(), 1000);
	statusBar.UpdateParts();
	// Room for four edges although two are expected, so that a bar with more parts would show it.
	int edges[4] = {};
	ASSERT_EQ(SendMessageW(statusBar, SB_GETPARTS, 4, reinterpret_cast<LPARAM>(edges)), 2);
	// SB_GETPARTS gives the right edge of a part, not its width: 70 percent of 1000 is 700, and
	// the second part runs from there to 1000.
	EXPECT_EQ(edges[0], 700);
	EXPECT_EQ(edges[1], 1000);
	const CRect rect = statusBar.GetWindowRect();
	EXPECT_EQ(statusBar.GetHeight(), static_cast<unsigned int>(rect.Height()));
	EXPECT_GT(statusBar.GetHeight(), 0u);
}

TEST(ControlsTest, ComboBoxFindsItemData)
{
	CTestWindow parent;
	CComboBox comboBox(CRect(0, 0, 100, 200), parent);
	const LPARAM values[] = {10, 20, 30};
	for(LPARAM value : values)
	{
		// The texts are identical, so the item data is what tells the items apart. The data is
		// stored at the index CB_ADDSTRING returns, not at a counted one.
		const auto index = SendMessageW(comboBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"item"));
		SendMessageW(comboBox, CB_SETITEMDATA, index, value);
	}
	EXPECT_EQ(comboBox.FindItemData(10), 0);
	// The result is the item's index, not its data: 30 was added third and is found at 2. A value
	// that no item holds gives -1.
	EXPECT_EQ(comboBox.FindItemData(30), 2);
	EXPECT_EQ(comboBox.FindItemData(99), -1);
}

TEST(ControlsTest, ListViewFindsAndReadsItemData)
{
	CTestWindow parent;
	CListView listView(CRect(0, 0, 200, 200), parent, LVS_REPORT);
	// Searching an empty list must give -1 as well, the same answer as for a value that isn't
	// there.
	EXPECT_EQ(listView.FindItemData(100), -1);
	const LPARAM values[] = {100, 200};
	for(int i = 0; i < 2; i++)
	{
		LVITEMW item = {};
		// LVIF_PARAM makes the control store lParam; without that flag the value would be ignored
		// and the search below would find nothing.
		item.mask = LVIF_TEXT | LVIF_PARAM;
		item.iItem = i;
		item.pszText = const_cast<wchar_t*>(L"row");
		item.lParam = values[i];
		SendMessageW(listView, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
	}
	EXPECT_EQ(listView.FindItemData(200), 1);
	EXPECT_EQ(listView.FindItemData(300), -1);
	EXPECT_EQ(listView.GetItemData(0), 100);
	EXPECT_EQ(listView.GetItemData(1), 200);
}

namespace
{
	// What the spy saw of LVM_INSERTGROUP. The tested code builds the LVGROUP itself, so the
	// fields are copied out while the message is being handled.
	struct GROUPRECORD
	{
		int calls = 0;
		WPARAM index = 0;
		UINT size = 0;
		UINT mask = 0;
		std::wstring header;
		int id = 0;
	};
	GROUPRECORD g_group;
	// The procedure the spy replaced. It must hold the list view's own procedure before a message
	// reaches the spy, which forwards everything to it.
	WNDPROC g_listViewProc = nullptr;

	// Notes the group and then passes the message on unchanged, so the control behaves as it would
	// without the spy. Messages other than LVM_INSERTGROUP are just forwarded.
	LRESULT CALLBACK ListViewSpy(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
	{
		if(message == LVM_INSERTGROUP)
		{
			auto group = reinterpret_cast<const LVGROUP*>(lparam);
			g_group.calls++;
			g_group.index = wparam;
			g_group.size = group->cbSize;
			g_group.mask = group->mask;
			// Copies the text, because the pointer belongs to the sender and need not stay valid
			// after the message returns.
			g_group.header = group->pszHeader;
			g_group.id = group->iGroupId;
		}
		return CallWindowProcW(g_listViewProc, window, message, wparam, lparam);
	}
}

TEST(ControlsTest, ListViewInsertsGroupsInTheVersion6Layout)
{
	CTestWindow parent;
	CListView listView(CRect(0, 0, 200, 200), parent, LVS_REPORT);
	// The record is global, so it is cleared first; otherwise calls could carry over from an
	// earlier run in the same process.
	g_group = GROUPRECORD();
	g_listViewProc =
	    reinterpret_cast<WNDPROC>(SetWindowLongPtrW(listView, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ListViewSpy)));
	SendMessageW(listView, LVM_ENABLEGROUPVIEW, TRUE, 0);
	const int result = listView.InsertGroup(L"Functions", 7);
	// Puts the control's own procedure back before the checks, so the later group count query and
	// the window's destruction don't go through the spy.
	SetWindowLongPtrW(listView, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_listViewProc));
	EXPECT_EQ(g_group.calls, 1);
	// An index of -1 asks the list view to append the group after the existing ones.
	EXPECT_EQ(g_group.index, static_cast<WPARAM>(-1));
	// The control uses cbSize to tell which fields exist. With 32-bit pointers the full LVGROUP,
	// up to cchSubsetTitle, takes 96 bytes: 40 up to uAlign, then 56 for the later fields.
	EXPECT_EQ(g_group.size, 96u);
	// The mask must name exactly the two fields that are filled in, since the control reads a
	// field only when its bit is set.
	EXPECT_EQ(g_group.mask, static_cast<UINT>(LVGF_HEADER | LVGF_GROUPID));
	EXPECT_EQ(g_group.header, L"Functions");
	EXPECT_EQ(g_group.id, 7);
	// Wine 8.0's list view has no groups at all (it answers 0 and keeps no
	// group); Windows answers the group's index. Recorded, not required.
	const auto groups = SendMessageW(listView, LVM_GETGROUPCOUNT, 0, 0);
	RecordProperty("InsertGroupResult", result);
	RecordProperty("GroupCount", static_cast<int>(groups));
	printf("list-view groups: insert gave %d, group count %d\n", result, static_cast<int>(groups));
}

TEST(ControlsTest, CommonControlsAreVersion6)
{
	// The manifest makes the loader bind the version 6 assembly.
	InitCommonControls();
	wchar_t path[MAX_PATH] = {};
	// The side-by-side copy of the library lives in a folder whose name contains the assembly
	// name, while the copy in the system folder does not. The path of the loaded module therefore
	// tells which one was bound.
	GetModuleFileNameW(GetModuleHandleW(L"comctl32.dll"), path, MAX_PATH);
	std::wstring lower(path);
	// Folder names may come back in mixed case, so the path is lowered before the search.
	for(auto& c : lower)
	{
		c = towlower(c);
	}
	EXPECT_NE(lower.find(L"common-controls"), std::wstring::npos) << lower.c_str();
}

namespace
{
	// A parent that plays the part of the list view's owner: the control's WM_NOTIFY arrives in
	// OnNotify, which hands the header back to the wrapper and supplies the text through a
	// callback.
	class CListOwner : public CTestWindow
	{
	public:
		// The base class has created the window by the time the member is built, so m_hWnd is
		// already usable as the list view's parent. On destruction the list view goes first.
		CListOwner()
		    : listView(CRect(0, 0, 200, 200), m_hWnd, LVS_REPORT)
		{
		}
		CListView listView;
		int callbacks = 0;

	protected:
		LRESULT OnNotify(WPARAM, NMHDR* header) override
		{
			listView.ProcessGetDispInfo(header,
			                            [this](LVITEMW& item)
			                            {
				                            callbacks++;
				                            // The control may ask for something other than text,
				                            // and pszText is a buffer to fill only when this bit
				                            // is set. The write is bounded by cchTextMax.
				                            if(item.mask & LVIF_TEXT)
				                            {
					                            swprintf(item.pszText, item.cchTextMax, L"Row %d", item.iItem);
				                            }
			                            });
			return 0;
		}
	};
}

TEST(ControlsTest, ListViewAsksItsOwnerForTexts)
{
	CListOwner owner;
	LVCOLUMNW column = {};
	column.mask = LVCF_WIDTH;
	column.cx = 100;
	SendMessageW(owner.listView, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
	LVITEMW item = {};
	item.mask = LVIF_TEXT;
	item.iItem = 0;
	// The control stores no text for this item and sends LVN_GETDISPINFOW to its parent when the
	// text is needed.
	item.pszText = LPSTR_TEXTCALLBACKW;
	SendMessageW(owner.listView, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
	wchar_t text[32] = {};
	LVITEMW query = {};
	query.iSubItem = 0;
	query.pszText = text;
	query.cchTextMax = 32;
	// SendMessageW returns after the whole round trip: the control notifies the owner, OnNotify
	// runs the callback, and the text lands in the buffer. Item 0 gives "Row 0".
	SendMessageW(owner.listView, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&query));
	EXPECT_STREQ(text, L"Row 0");
	// How often the control asks is up to the control, so the count only has to be above zero.
	EXPECT_GT(owner.callbacks, 0);

	// Other senders and other codes are not its business.
	int calls = 0;
	// Two near misses: first the right code from the wrong window, then the right window with the
	// wrong code. Each header differs from a valid one in a single field, so both conditions are
	// tested apart.
	NMLVDISPINFOW foreign = {};
	foreign.hdr.hwndFrom = owner.m_hWnd;
	foreign.hdr.code = LVN_GETDISPINFOW;
	owner.listView.ProcessGetDispInfo(&foreign.hdr, [&](LVITEMW&) { calls++; });
	NMLVDISPINFOW other = {};
	other.hdr.hwndFrom = owner.listView.m_hWnd;
	other.hdr.code = NM_DBLCLK;
	owner.listView.ProcessGetDispInfo(&other.hdr, [&](LVITEMW&) { calls++; });
	EXPECT_EQ(calls, 0);
}

TEST(ControlsTest, ToolBarButtonsAndTooltips)
{
	CTestWindow parent;
	CToolBar toolBar(parent);
	toolBar.AddImageButton(3, 40001);
	// Stops the test if the button wasn't added, because the next query reads the button at index
	// 0.
	ASSERT_EQ(SendMessageW(toolBar, TB_BUTTONCOUNT, 0, 0), 1);
	TBBUTTON button = {};
	ASSERT_TRUE(SendMessageW(toolBar, TB_GETBUTTON, 0, reinterpret_cast<LPARAM>(&button)));
	// The first argument of AddImageButton must end up as the image index and the second as the
	// command, which is also the key for the tooltip below.
	EXPECT_EQ(button.iBitmap, 3);
	EXPECT_EQ(button.idCommand, 40001);
	EXPECT_TRUE(button.fsState & TBSTATE_ENABLED);

	toolBar.SetToolTipText(40001, L"Step");
	// The header is built by hand and its hwndFrom stays null, so the answer has to come from the
	// code and from the command in idFrom.
	NMTTDISPINFOW known = {};
	known.hdr.code = TTN_GETDISPINFOW;
	known.hdr.idFrom = 40001;
	toolBar.ProcessNotify(&known.hdr);
	EXPECT_STREQ(known.lpszText, L"Step");
	EXPECT_EQ(known.hinst, GetModuleHandleW(nullptr));

	// A command without a text, or another notification: left as it was.
	wchar_t sentinel[] = L"unchanged";
	// Not a real module handle. It is compared by value, so that a changed hinst is noticed even
	// if the text pointer was left alone.
	const HINSTANCE marker = reinterpret_cast<HINSTANCE>(0x1234);
	NMTTDISPINFOW unknown = {};
	unknown.hdr.code = TTN_GETDISPINFOW;
	unknown.hdr.idFrom = 40002;
	unknown.lpszText = sentinel;
	unknown.hinst = marker;
	toolBar.ProcessNotify(&unknown.hdr);
	EXPECT_EQ(unknown.lpszText, sentinel);
	EXPECT_EQ(unknown.hinst, marker);
	// The copy keeps the sentinel but switches to command 40001, which does have a text. The
	// notification code is then the sole reason to leave it untouched.
	NMTTDISPINFOW other = unknown;
	other.hdr.code = NM_CLICK;
	other.hdr.idFrom = 40001;
	toolBar.ProcessNotify(&other.hdr);
	EXPECT_EQ(other.lpszText, sentinel);
}

TEST(ControlsTest, ScrollBarReadsTheThumb)
{
	// WS_VSCROLL gives the window a scroll bar of its own, which is why SB_VERT is used and no
	// separate control is created.
	CTestWindow window(300, 200, WS_OVERLAPPEDWINDOW | WS_VSCROLL);
	SCROLLINFO info = {};
	info.cbSize = sizeof(info);
	info.fMask = SIF_RANGE | SIF_POS | SIF_PAGE;
	info.nMax = 100;
	info.nPage = 10;
	// With a range of 0 to 100 and a page of 10 the position can go up to 100 - (10 - 1) = 91, so
	// 30 is kept as it is and not clamped.
	info.nPos = 30;
	SetScrollInfo(window, SB_VERT, &info, FALSE);
	CScrollBar scrollBar(window);
	EXPECT_EQ(scrollBar.GetThumbPosition(), 30);
}

namespace
{
	// Asks the system on every call, so comparing two results shows whether the process's folder
	// changed in between.
	std::wstring CurrentFolder()
	{
		wchar_t folder[MAX_PATH] = {};
		GetCurrentDirectoryW(MAX_PATH, folder);
		return folder;
	}

	// A folder that exists for one test and is deleted with its contents afterwards.
	struct CTempFolder
	{
		CTempFolder()
		{
			wchar_t base[MAX_PATH] = {};
			GetTempPathW(MAX_PATH, base);
			// The process id keeps test processes running at the same time apart. Within one
			// process the name repeats, so two of these must not be alive together.
			path = std::filesystem::path(base) / (L"tarvex-ofd-" + std::to_wstring(GetCurrentProcessId()));
			std::filesystem::create_directories(path);
		}
		~CTempFolder()
		{
			std::error_code error;
			// The overload with an error code doesn't throw on a failed removal, which matters in
			// a destructor. Windows won't remove a process's current folder, so the folder must
			// have been changed back by now.
			std::filesystem::remove_all(path, error);
		}
		std::filesystem::path path;
	};

	// A user who browses to another folder before choosing, as the real
	// dialog does to the process's current folder.
	class CBrowsingUser : public CScriptedUserInteraction
	{
	public:
		explicit CBrowsingUser(const std::wstring& folder)
		    : m_folder(folder)
		{
		}
		// Changes the folder before the scripted answer is given, so the caller gets control back
		// in a different folder and has to undo that itself.
		BOOL ShowOpenFileDialog(OPENFILENAMEW& openFileName) override
		{
			SetCurrentDirectoryW(m_folder.c_str());
			// Read back from the system instead of copied from m_folder, so the test can prove
			// that the change really took place.
			folderDuringDialog = CurrentFolder();
			return CScriptedUserInteraction::ShowOpenFileDialog(openFileName);
		}
		std::wstring folderDuringDialog;

	private:
		std::wstring m_folder;
	};
}

TEST(OpenFileDialogTest, StartsEmptyWithTheInlineBuffer)
{
	COpenFileDialog dialog;
	// The full OPENFILENAMEW with 32-bit pointers: 76 bytes plus the three last fields,
	// pvReserved, dwReserved and FlagsEx.
	EXPECT_EQ(dialog.m_OFN.lStructSize, 88u);
	// The dialog writes the chosen path through this pointer, so it arrives in the object's own
	// m_sFile, where the tests read it.
	EXPECT_EQ(dialog.m_OFN.lpstrFile, dialog.m_sFile);
	EXPECT_EQ(dialog.m_OFN.nMaxFile, 260u);
	// An empty first character means the dialog opens without a suggested file name.
	EXPECT_EQ(dialog.m_sFile[0], L'\0');
	EXPECT_EQ(dialog.m_OFN.lpstrFilter, nullptr);
}

TEST(OpenFileDialogTest, RestoresTheCurrentFolder)
{
	CTempFolder elsewhere;
	CTestWindow owner;
	const std::wstring before = CurrentFolder();
	// If both folders were the same, the check for the restored folder would pass without anything
	// having been restored.
	ASSERT_NE(before, elsewhere.path.wstring());
	const std::wstring chosen = (elsewhere.path / L"game.elf").wstring();
	CBrowsingUser user(elsewhere.path.wstring());
	// The file is not created: the scripted user only hands the path back and no real dialog looks
	// for it.
	user.AnswerOpenFile(chosen);
	COpenFileDialog dialog;
	dialog.m_OFN.lpstrFilter = L"ELF files\0*.elf\0";
	EXPECT_NE(dialog.ShowOpenDialog(owner), 0);
	EXPECT_EQ(user.folderDuringDialog, elsewhere.path.wstring());
	EXPECT_EQ(CurrentFolder(), before);
	EXPECT_EQ(std::wstring(dialog.m_sFile), chosen);
	ASSERT_EQ(user.GetOpenFiles().size(), 1u);
	EXPECT_EQ(user.GetOpenFiles()[0].owner, owner.m_hWnd);
	// The filter contains null characters, so its length must be given: 9 + 1 for the label and 5
	// + 1 for the pattern make 16. Without it the string would end after "ELF files".
	EXPECT_EQ(user.GetOpenFiles()[0].filter, std::wstring(L"ELF files\0*.elf\0", 16));

	// Cancelled: nothing chosen, the folder still restored.
	user.AnswerOpenFile(std::nullopt);
	EXPECT_EQ(dialog.ShowOpenDialog(owner), 0);
	EXPECT_EQ(CurrentFolder(), before);
}

// Runs the system's own dialog, with a chosen file that lies outside the current folder.
TEST(OpenFileDialogTest, RealDialogLeavesTheCurrentFolderAsItWas)
{
	CTempFolder elsewhere;
	const std::wstring chosen = (elsewhere.path / L"game.elf").wstring();
	// OFN_FILEMUSTEXIST makes the dialog refuse a missing file, so an empty one is created before
	// it opens.
	FILE* file = _wfopen(chosen.c_str(), L"wb");
	ASSERT_NE(file, nullptr);
	fclose(file);
	CTestWindow owner;
	owner.Show(SW_SHOW);
	const std::wstring before = CurrentFolder();

	std::wstring folderAtAccept;
	// Must exist before ShowOpenDialog, which doesn't return until the dialog closes. The class
	// name is the one Windows gives its standard dialogs.
	TestSupport::CUserActor user(L"#32770",
	                             [&](HWND dialog)
	                             {
		                             // The file-name box is a combo box in the explorer-style dialog and
		                             // an edit in the old one.
		                             HWND name = GetDlgItem(dialog, cmb13);
		                             if(!name)
		                             {
			                             name = GetDlgItem(dialog, edt1);
		                             }
		                             if(!name)
		                             {
			                             return false;
		                             }
		                             // The full path is entered, so the choice doesn't depend on
		                             // the folder the dialog happens to show.
		                             SetWindowTextW(name, chosen.c_str());
		                             SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
		                             return true;
	                             });
	COpenFileDialog dialog;
	dialog.m_OFN.lpstrFilter = L"ELF files\0*.elf\0All files\0*.*\0";
	dialog.m_OFN.Flags = OFN_FILEMUSTEXIST;
	const int result = dialog.ShowOpenDialog(owner);
	// Checked before the result, so a dialog that the actor never completed is reported as such.
	EXPECT_TRUE(user.IsDone());
	ASSERT_NE(result, 0);
	// Windows file names ignore case and the dialog may spell the path differently, so case is not
	// compared.
	EXPECT_EQ(_wcsicmp(dialog.m_sFile, chosen.c_str()), 0) << dialog.m_sFile;
	EXPECT_EQ(CurrentFolder(), before);
}
