/*
 * Drives the disassembly control and its MDI host as real windows: the tests send messages, then
 * read back the resulting view address, selection, breakpoints, menus, clipboard text and stdout.
 * Drawing is checked by calling Paint on an off-screen bitmap and comparing single pixels, at
 * positions derived from the control's own line pitch. The fixture gives each of its tests a fresh
 * machine, parent window and control. Sent messages take effect before the call returns, while
 * machine signals are posted and show only after PumpMessages. Tests that prompt the user queue
 * their answers first, as the boxes use them up in order.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>
#include "framework/win32/MDIClient.h"
#include "framework/win32/MDIFrame.h"
#include "framework/win32/ScriptedUserInteraction.h"
#include "mips/MA_EE.h"
#include "mips/MIPSAnalysis.h"
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"
#include "ps2/PS2VM.h"
#include "tests/framework/win32/TestWindow.h"
#include "tests/XvfbScreen.h"
#include "tests/ps2/MachineTestSupport.h"
#include "ui_win32/debugger/CreateMaskBitmap.h"
#include "ui_win32/debugger/DisAsm.h"
#include "ui_win32/debugger/DisAsmWnd.h"

using namespace Framework::Win32;

namespace
{
	// The parent's client area and the control's outer size. The control's own client is smaller,
	// since it has a client edge and a scroll bar, so the pages are sized from GetClientRect
	// instead.
	const int CLIENT_WIDTH = 640;
	const int CLIENT_HEIGHT = 400;

	const COLORREF WHITE = RGB(255, 255, 255);
	const COLORREF BLACK = RGB(0, 0, 0);
	const COLORREF GREY = RGB(128, 128, 128);
	const COLORREF DARK_RED = RGB(128, 0, 0);
	const COLORREF YELLOW = RGB(255, 255, 0);

	// A top-down 32-bit DIB and a memory context on it, for painting into
	// and reading back exactly.
	class CDibPage
	{
	public:
		// Width and height must match the client area to be painted, as Paint draws in client
		// coordinates from 0, 0.
		CDibPage(int width, int height)
		    : m_width(width)
		    , m_height(height)
		{
			BITMAPINFO info = {};
			info.bmiHeader.biSize = sizeof(info.bmiHeader);
			info.bmiHeader.biWidth = width;
			// A negative height puts row 0 at the top, so that Pixel can index with y * width + x.
			// A positive one would store the picture upside down.
			info.bmiHeader.biHeight = -height;
			info.bmiHeader.biPlanes = 1;
			info.bmiHeader.biBitCount = 32;
			info.bmiHeader.biCompression = BI_RGB;
			m_dc = CreateCompatibleDC(nullptr);
			// GDI allocates the pixels and stores their address in m_bits. They belong to the
			// bitmap and go with it, so m_bits must not be freed or used after DeleteObject.
			m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_bits), nullptr, 0);
			m_old = SelectObject(m_dc, m_bitmap);
		}
		~CDibPage()
		{
			// A bitmap can't be deleted while it is selected into a context, so the original one
			// goes back in first.
			SelectObject(m_dc, m_old);
			DeleteObject(m_bitmap);
			DeleteDC(m_dc);
		}
		HDC Dc() const
		{
			return m_dc;
		}
		// Reads the pixel straight from the DIB's memory. Neither coordinate is checked, so both
		// must lie within the page.
		COLORREF Pixel(int x, int y) const
		{
			// GDI may still hold drawing calls in its batch. Without the flush the memory could be
			// read before they reach it.
			GdiFlush();
			const uint32_t value = m_bits[y * m_width + x];
			// The DIB's words are 0x00RRGGBB while a COLORREF is 0x00BBGGRR, so the channels are
			// taken apart and repacked: yellow is stored as 0x00FFFF00 and returned as 0x0000FFFF.
			return RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
		}

	private:
		int m_width;
		int m_height;
		HDC m_dc = nullptr;
		HBITMAP m_bitmap = nullptr;
		HGDIOBJ m_old = nullptr;
		uint32_t* m_bits = nullptr;
	};

	// A busy clipboard or one without Unicode text gives a marker string, so a failed comparison
	// shows which of the two happened.
	std::wstring ClipboardText()
	{
		std::wstring text;
		if(!OpenClipboard(nullptr))
		{
			return L"(clipboard busy)";
		}
		if(HANDLE data = GetClipboardData(CF_UNICODETEXT))
		{
			if(auto chars = static_cast<const wchar_t*>(GlobalLock(data)))
			{
				// The text has to be copied while the block is locked: it belongs to the
				// clipboard, and the pointer is good only until the unlock.
				text = chars;
				GlobalUnlock(data);
			}
		}
		else
		{
			text = L"(no text)";
		}
		CloseClipboard();
		return text;
	}

	void PutClipboardText(const wchar_t* text)
	{
		// A failed assertion in a helper returns from the helper alone; the calling test is marked
		// as failed but goes on.
		ASSERT_TRUE(OpenClipboard(nullptr));
		EmptyClipboard();
		// The terminator is counted in, because readers of CF_UNICODETEXT rely on it to find the
		// end: "held" takes 5 characters.
		const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
		HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
		memcpy(GlobalLock(memory), text, bytes);
		GlobalUnlock(memory);
		// Once this succeeds the system owns the block, which is why it isn't freed here.
		SetClipboardData(CF_UNICODETEXT, memory);
		CloseClipboard();
	}

	struct MENUENTRY
	{
		UINT id;
		std::wstring text;
		bool operator==(const MENUENTRY& other) const
		{
			return id == other.id && text == other.text;
		}
	};

	// Lets gtest print an entry when a comparison fails. The text is converted to UTF-8 because
	// the stream is narrow.
	std::ostream& operator<<(std::ostream& stream, const MENUENTRY& entry)
	{
		char text[128] = {};
		WideCharToMultiByte(CP_UTF8, 0, entry.text.c_str(), -1, text, sizeof(text), nullptr, nullptr);
		return stream << entry.id << " \"" << text << "\"";
	}

	// Lists the items in menu order and then destroys the menu, so the caller hands over ownership
	// and must not use the handle again. It suits the result of CreateContextMenu, not a menu
	// someone else still holds.
	std::vector<MENUENTRY> MenuEntries(HMENU menu)
	{
		std::vector<MENUENTRY> entries;
		for(int i = 0; i < GetMenuItemCount(menu); i++)
		{
			wchar_t text[128] = {};
			GetMenuStringW(menu, i, text, 128, MF_BYPOSITION);
			entries.push_back({GetMenuItemID(menu, i), text});
		}
		DestroyMenu(menu);
		return entries;
	}

	// Changes the key table of the calling thread only, where bit 0x80 means that a key is down.
	// The state outlasts the call, so a test that presses Shift has to release it again.
	void SetShift(bool down)
	{
		BYTE keys[256] = {};
		GetKeyboardState(keys);
		keys[VK_SHIFT] = down ? 0x80 : 0;
		SetKeyboardState(keys);
	}

	// Packs client coordinates as mouse messages carry them, x in the low word and y in the high
	// one.
	LPARAM At(int x, int y)
	{
		return MAKELPARAM(x, y);
	}

	class DisAsmWindowTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			m_machine = MachineTestSupport::MakeMachine();
			m_parent = std::make_unique<TestSupport::CTestWindow>(CLIENT_WIDTH, CLIENT_HEIGHT);
			ShowWindow(*m_parent, SW_SHOW);
			m_disAsm = std::make_unique<CDisAsm>(*m_parent, CRect(0, 0, CLIENT_WIDTH, CLIENT_HEIGHT), *m_machine,
			                                     &m_machine->GetEeContext());
			// Handles what creating and showing the windows has queued, so that a test starts with
			// an empty queue.
			TestSupport::PumpMessages();
			// Taken from the control because the pitch depends on the font it got; fixed pixel
			// rows would break with another font height.
			m_pitch = m_disAsm->GetGeometry().GetPitch();
		}

		void TearDown() override
		{
			// The control was built on the parent and the machine, so it has to go before both of
			// them.
			m_disAsm.reset();
			m_parent.reset();
			m_machine.reset();
		}

		void SetRamWord(uint32_t address, uint32_t word)
		{
			// There is no bounds check: the address is used as an offset into the machine's RAM
			// and must lie within it.
			memcpy(m_machine->GetRam() + address, &word, 4);
		}

		int LineTop(int line) const
		{
			return 1 + line * m_pitch;
		}

		void Command(unsigned short id)
		{
			// A zero high word is what a menu choice sends. SendMessageW returns after the command
			// has run, so its effect can be checked at once.
			SendMessageW(*m_disAsm, WM_COMMAND, id, 0);
		}

		std::unique_ptr<CPS2VM> m_machine;
		std::unique_ptr<TestSupport::CTestWindow> m_parent;
		std::unique_ptr<CDisAsm> m_disAsm;
		int m_pitch = 0;
	};
}

TEST_F(DisAsmWindowTest, TheControlIsAVisibleChildWithAScrollBarAtItsMiddle)
{
	wchar_t className[32] = {};
	GetClassNameW(*m_disAsm, className, 32);
	EXPECT_STREQ(L"CDisAsm", className);
	const LONG style = GetWindowLongW(*m_disAsm, GWL_STYLE);
	EXPECT_TRUE(style & WS_VISIBLE);
	EXPECT_TRUE(style & WS_CHILD);
	EXPECT_TRUE(style & WS_VSCROLL);
	EXPECT_TRUE(GetWindowLongW(*m_disAsm, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
	const DWORD classStyle = GetClassLongW(*m_disAsm, GCL_STYLE);
	// Without CS_DBLCLKS Windows would send a second plain click instead of WM_LBUTTONDBLCLK, and
	// the gutter's double-click would not work.
	EXPECT_EQ(static_cast<DWORD>(CS_DBLCLKS | CS_OWNDC), classStyle);
	int minimum = -1, maximum = -1;
	GetScrollRange(*m_disAsm, SB_VERT, &minimum, &maximum);
	EXPECT_EQ(0, minimum);
	EXPECT_EQ(0x4000, maximum);
	EXPECT_EQ(0x2000, GetScrollPos(*m_disAsm, SB_VERT));
	// Scrolling leaves the bar where it is.
	SendMessageW(*m_disAsm, WM_VSCROLL, SB_LINEDOWN, 0);
	EXPECT_EQ(0x2000, GetScrollPos(*m_disAsm, SB_VERT));
	EXPECT_EQ(0U, m_disAsm->GetSelectionStart());
	// This value as the end means that there is no range: only the word at the start is selected.
	EXPECT_EQ(0xFFFFFFFFU, m_disAsm->GetSelectionEnd());
}

// Line 1 holds a breakpoint, line 2 the PC, line 3 the selection.
TEST_F(DisAsmWindowTest, PaintDrawsTheGutterBreakpointPcAndSelection)
{
	m_disAsm->SetAddress(0x100000);
	m_machine->GetEeContext().ToggleBreakpoint(0x100004);
	m_machine->GetEeContext().state.pc = 0x100008;
	m_disAsm->SetSelection(0x10000C);
	const CRect client = m_disAsm->GetClientRect();
	CDibPage page(client.Width(), client.Height());
	const COLORREF gutter = GetSysColor(COLOR_MENU);

	m_disAsm->Paint(page.Dc());
	const int bottom = client.Height() - 1;
	// The top row, a line without markers and the bottom row together show that the gutter runs
	// the full height of the client.
	for(int y : {0, LineTop(5) + 3, bottom})
	{
		EXPECT_EQ(gutter, page.Pixel(0, y)) << y;
		EXPECT_EQ(gutter, page.Pixel(16, y)) << y;
		EXPECT_EQ(GREY, page.Pixel(17, y)) << y;
		EXPECT_EQ(WHITE, page.Pixel(18, y)) << y;
	}
	// The disc's centre and its transparent corner.
	EXPECT_EQ(DARK_RED, page.Pixel(1 + 7, LineTop(1) + 1 + 7));
	EXPECT_EQ(gutter, page.Pixel(1, LineTop(1) + 1));
	// Inside the arrow's shaft, and its transparent corner.
	EXPECT_EQ(YELLOW, page.Pixel(3 + 3, LineTop(2) + 2 + 6));
	// One row of the arrow crosses its black outline at x 1 and its yellow inside at x 3, so this
	// pins its horizontal position.
	EXPECT_EQ(BLACK, page.Pixel(3 + 1, LineTop(2) + 2 + 6));
	EXPECT_EQ(gutter, page.Pixel(3, LineTop(2) + 2));
	EXPECT_NE(YELLOW, page.Pixel(3 + 3, LineTop(1) + 2 + 6));
	// Without the focus the bar is grey, to the right edge.
	EXPECT_EQ(GREY, page.Pixel(18, LineTop(3)));
	EXPECT_EQ(GREY, page.Pixel(client.Width() - 1, LineTop(3) + m_pitch - 1));
	// The first row below the bar is white again, so the bar is exactly one pitch high. The next
	// check does the same for the line above.
	EXPECT_EQ(WHITE, page.Pixel(client.Width() - 1, LineTop(3) + m_pitch));
	EXPECT_EQ(WHITE, page.Pixel(client.Width() - 1, LineTop(2) + 2));

	// The bar is black with the focus and grey without it. Each change of focus is painted anew,
	// as the page keeps the previous picture.
	m_disAsm->SetFocus();
	EXPECT_TRUE(m_disAsm->HasFocus());
	m_disAsm->Paint(page.Dc());
	EXPECT_EQ(BLACK, page.Pixel(18, LineTop(3)));
	EXPECT_EQ(BLACK, page.Pixel(client.Width() - 1, LineTop(3) + 2));
	SetFocus(*m_parent);
	EXPECT_FALSE(m_disAsm->HasFocus());
	m_disAsm->Paint(page.Dc());
	EXPECT_EQ(GREY, page.Pixel(18, LineTop(3)));

	// A range selection covers lines 3 to 5, whichever end came first.
	m_disAsm->SetSelection(0x100014, 0x10000C);
	m_disAsm->Paint(page.Dc());
	EXPECT_EQ(WHITE, page.Pixel(client.Width() - 1, LineTop(2) + 2));
	for(int line = 3; line <= 5; line++)
	{
		EXPECT_EQ(GREY, page.Pixel(client.Width() - 1, LineTop(line) + 2)) << line;
	}
	EXPECT_EQ(WHITE, page.Pixel(client.Width() - 1, LineTop(6) + 2));
}

// While the machine runs the PC is not marked and nothing moves the view.
namespace
{
	// How many pixels of the colour a line's band holds between two x.
	int CountInLine(const CDibPage& page, int top, int pitch, int left, int right, COLORREF colour)
	{
		int count = 0;
		// Both ranges leave out their upper bound, so the bands of neighbouring lines don't
		// overlap and no pixel counts for two lines.
		for(int y = top; y < top + pitch; y++)
		{
			for(int x = left; x < right; x++)
			{
				count += (page.Pixel(x, y) == colour) ? 1 : 0;
			}
		}
		return count;
	}
}

// A subroutine over lines 8 to 12 gets a bracket at x 90; names and
// comments are drawn from x 450, a function name in place of a comment.
TEST_F(DisAsmWindowTest, PaintDrawsBracketsNamesAndComments)
{
	const COLORREF BRACKET = RGB(64, 64, 64);
	const COLORREF NAVY = RGB(0, 0, 128);
	const COLORREF GREEN = RGB(0, 128, 0);
	CMIPSCpu& cpu = m_machine->GetEeContext();
	m_disAsm->SetAddress(0x100000);
	// This address lies above the page, which keeps the selection bar away from the pixels
	// examined below.
	m_disAsm->SetSelection(0x0FFFF0);
	cpu.analysis->InsertSubroutine(0x100020, 0x100030, 0x100020, 0x10002C, 16, 0);
	cpu.functions.InsertTag(0x100020, "Routine");
	cpu.comments.InsertTag(0x100020, "hidden by the name");
	cpu.comments.InsertTag(0x100028, "a comment");
	SetRamWord(0x100010, 0x0C040008); // JAL 0x00100020
	const CRect client = m_disAsm->GetClientRect();
	CDibPage page(client.Width(), client.Height());
	m_disAsm->Paint(page.Dc());

	const int half = m_pitch / 2;
	// The start line: from its bottom up to the middle; nothing above.
	EXPECT_EQ(BRACKET, page.Pixel(90, LineTop(8) + m_pitch - 1));
	EXPECT_EQ(BRACKET, page.Pixel(90, LineTop(8) + half + 1));
	EXPECT_EQ(WHITE, page.Pixel(90, LineTop(8) + 1));
	// The short horizontal stroke right of the bar appears on the start and end lines only. Its
	// exact row is left open by counting over the whole band.
	EXPECT_GT(CountInLine(page, LineTop(8), m_pitch, 93, 97, BRACKET), 0);
	// The lines between: the whole pitch.
	for(int line = 9; line <= 11; line++)
	{
		EXPECT_EQ(BRACKET, page.Pixel(90, LineTop(line))) << line;
		EXPECT_EQ(BRACKET, page.Pixel(90, LineTop(line) + m_pitch - 1)) << line;
		EXPECT_EQ(0, CountInLine(page, LineTop(line), m_pitch, 93, 97, BRACKET)) << line;
	}
	// The end line: from its top down to the middle.
	EXPECT_EQ(BRACKET, page.Pixel(90, LineTop(12) + 1));
	EXPECT_EQ(WHITE, page.Pixel(90, LineTop(12) + m_pitch - 1));
	EXPECT_GT(CountInLine(page, LineTop(12), m_pitch, 93, 97, BRACKET), 0);
	// Starting at x 85 takes in the vertical bar as well as the stroke, so the lines just outside
	// the routine must show no part of the bracket.
	EXPECT_EQ(0, CountInLine(page, LineTop(7), m_pitch, 85, 97, BRACKET));
	EXPECT_EQ(0, CountInLine(page, LineTop(13), m_pitch, 85, 97, BRACKET));

	struct ANNOTATION_CASE
	{
		// The two colour members are flags rather than pixel counts: the loop compares only
		// whether each colour occurs at all, since the number depends on the font.
		int line;
		int navy;
		int green;
	};
	// Line 4 calls the routine, line 8 is named, line 10 has a comment.
	const ANNOTATION_CASE cases[] = {{4, 1, 0}, {8, 1, 0}, {10, 0, 1}, {9, 0, 0}};
	for(const auto& c : cases)
	{
		const int navy = CountInLine(page, LineTop(c.line), m_pitch, 450, client.Width(), NAVY);
		const int green = CountInLine(page, LineTop(c.line), m_pitch, 450, client.Width(), GREEN);
		EXPECT_EQ(c.navy != 0, navy != 0) << c.line;
		EXPECT_EQ(c.green != 0, green != 0) << c.line;
		// Nothing but the annotation is drawn in those colours.
		EXPECT_EQ(0, CountInLine(page, LineTop(c.line), m_pitch, 18, 450, NAVY)) << c.line;
	}
}

TEST_F(DisAsmWindowTest, ARunningMachineGetsBeepsAndNoPcMarker)
{
	CScriptedUserInteraction user;
	m_disAsm->SetAddress(0x100000);
	m_machine->GetEeContext().state.pc = 0x100000;
	m_machine->Resume();
	ASSERT_EQ(CVirtualMachine::RUNNING, m_machine->GetStatus());
	const CRect client = m_disAsm->GetClientRect();
	CDibPage page(client.Width(), client.Height());
	m_disAsm->Paint(page.Dc());
	EXPECT_NE(YELLOW, page.Pixel(3 + 3, LineTop(0) + 2 + 6));

	// The view is moved away from the PC, so that a goto which ran in spite of the running machine
	// would change the address checked below.
	m_disAsm->SetAddress(0x200000);
	for(unsigned short id : {CDisAsm::ID_GOTOPC, CDisAsm::ID_GOTOADDRESS, CDisAsm::ID_EDITCOMMENT,
	                         CDisAsm::ID_FINDCALLERS, CDisAsm::ID_GOTOBRANCHTARGET})
	{
		Command(id);
	}
	SendMessageW(*m_disAsm, WM_LBUTTONDBLCLK, 0, At(5, LineTop(0)));
	SendMessageW(*m_disAsm, WM_KEYDOWN, VK_F9, 0);
	// Five commands, one double-click in the gutter and one F9 make seven refusals with one beep
	// each. The missing input boxes show that the refusal comes before any question.
	EXPECT_EQ(std::vector<UINT>(7, 0xFFFFFFFF), user.GetBeeps());
	EXPECT_TRUE(user.GetInputBoxes().empty());
	EXPECT_EQ(0x200000U, m_disAsm->GetAddress());
	EXPECT_TRUE(m_machine->GetEeContext().breakpoints.empty());
	// Paused again, the machine gets its marker back in the paint that follows.
	m_machine->Pause();

	m_disAsm->SetAddress(0x100000);
	m_disAsm->Paint(page.Dc());
	EXPECT_EQ(YELLOW, page.Pixel(3 + 3, LineTop(0) + 2 + 6));
}

TEST_F(DisAsmWindowTest, GotoAddressRefusesAWordOffTheGridAndRecordsTheOldView)
{
	CScriptedUserInteraction user;
	m_disAsm->SetAddress(0x2000);
	// The answers are used in this order: an address that is no multiple of four, text that is not
	// hexadecimal, a cancelled box, then the same valid address without and with the 0x prefix.
	user.AnswerInputBox(std::wstring(L"1002"));
	user.AnswerInputBox(std::wstring(L"12zz"));
	user.AnswerInputBox(std::nullopt);
	user.AnswerInputBox(std::wstring(L"100000"));
	user.AnswerInputBox(std::wstring(L"0x100000"));
	for(int i = 0; i < 5; i++)
	{
		Command(CDisAsm::ID_GOTOADDRESS);
		// The first three answers must leave both the view and the history alone.
		if(i < 3)
		{
			EXPECT_EQ(0x2000U, m_disAsm->GetAddress()) << i;
			EXPECT_EQ(0, m_disAsm->GetHistory().GetCount()) << i;
		}
	}
	ASSERT_EQ(5U, user.GetInputBoxes().size());
	EXPECT_EQ(L"Goto Address", user.GetInputBoxes()[0].title);
	EXPECT_EQ(L"Enter new address:", user.GetInputBoxes()[0].prompt);
	EXPECT_EQ(L"0x00002000", user.GetInputBoxes()[0].initialText);
	// The fourth box still offers the old address because the first three attempts changed
	// nothing. The fifth offers the one reached by the fourth.
	EXPECT_EQ(L"0x00002000", user.GetInputBoxes()[3].initialText);
	EXPECT_EQ(L"0x00100000", user.GetInputBoxes()[4].initialText);
	// Only the two unusable texts are reported; cancelling stays silent.
	ASSERT_EQ(2U, user.GetMessageBoxes().size());
	for(const auto& box : user.GetMessageBoxes())
	{
		EXPECT_EQ(L"Invalid address", box.text);
		EXPECT_FALSE(box.caption.has_value());
		EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), box.type);
		EXPECT_EQ(static_cast<HWND>(*m_disAsm), box.owner);
	}
	EXPECT_EQ(0x100000U, m_disAsm->GetAddress());
	// The second goto to the same place records nothing.
	EXPECT_EQ(1, m_disAsm->GetHistory().GetCount());
	EXPECT_EQ(0x2000U, m_disAsm->GetHistory().GetBackAddress());
}

// JAL 0x00100010 at 0x100000: "Go to" the target, then back and forward.
TEST_F(DisAsmWindowTest, TheContextMenuOffersTheBranchTargetAndTheHistory)
{
	SetRamWord(0x100000, 0x0C040004);
	m_disAsm->SetAddress(0x100000);
	m_disAsm->SetSelection(0x100000);
	// These four items come first whatever the state. The branch target and the history items
	// follow them, and the order matters to the comparison.
	const std::vector<MENUENTRY> always = {
	    {40001, L"Goto PC"}, {40002, L"Goto Address..."}, {40004, L"Edit Comment..."}, {40005, L"Find Callers"}};
	std::vector<MENUENTRY> expected = always;
	expected.push_back({40003, L"Go to 0x00100010"});
	EXPECT_EQ(expected, MenuEntries(m_disAsm->CreateContextMenu()));

	Command(CDisAsm::ID_GOTOBRANCHTARGET);
	EXPECT_EQ(0x100010U, m_disAsm->GetAddress());
	// The goto moved the view but not the selection, so the item for the branch target stays next
	// to the new one for going back.
	expected.push_back({40006, L"Go back (0x00100000)"});
	EXPECT_EQ(expected, MenuEntries(m_disAsm->CreateContextMenu()));

	Command(CDisAsm::ID_HISTORYBACK);
	EXPECT_EQ(0x100000U, m_disAsm->GetAddress());
	// With a single entry, going back reaches the oldest view: the back item disappears and the
	// forward item takes its place.
	expected = always;
	expected.push_back({40003, L"Go to 0x00100010"});
	expected.push_back({40007, L"Go forward (0x00100010)"});
	EXPECT_EQ(expected, MenuEntries(m_disAsm->CreateContextMenu()));

	Command(CDisAsm::ID_HISTORYFORWARD);
	EXPECT_EQ(0x100010U, m_disAsm->GetAddress());
	// No branch at the selection any more: NOP.
	m_disAsm->SetSelection(0x100004);
	EXPECT_EQ((std::vector<MENUENTRY>{always[0], always[1], always[2], always[3], {40006, L"Go back (0x00100000)"}}),
	          MenuEntries(m_disAsm->CreateContextMenu()));

	m_machine->GetEeContext().state.pc = 0x100008;
	Command(CDisAsm::ID_GOTOPC);
	EXPECT_EQ(0x100008U, m_disAsm->GetAddress());
	// Going to the PC moves the view without recording the one it left, so the count is still that
	// of the one branch followed.
	EXPECT_EQ(1, m_disAsm->GetHistory().GetCount());
}

// A right click shows the menu at the cursor; choosing an item runs it.
TEST_F(DisAsmWindowTest, ARightClickTracksTheContextMenu)
{
	// The PC is kept away from the view so that running "Goto PC" by mistake would be noticed at
	// the end.
	m_machine->GetEeContext().state.pc = 0x100040;
	m_disAsm->SetAddress(0x2000);
	std::vector<MENUENTRY> shown;
	// The menu runs its own message loop, and the SendMessageW below returns only when it closes.
	// The actor therefore has to exist beforehand; it waits for a window of the system's menu
	// class.
	TestSupport::CUserActor actor(L"#32768",
	                              [&](HWND menuWindow)
	                              {
		                              // Asks the popup window for its menu handle. The menu still
		                              // belongs to the control, so the items are read here without
		                              // MenuEntries, which would destroy it.
		                              HMENU menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
		                              for(int i = 0; i < GetMenuItemCount(menu); i++)
		                              {
			                              wchar_t text[128] = {};
			                              GetMenuStringW(menu, i, text, 128, MF_BYPOSITION);
			                              shown.push_back({GetMenuItemID(menu, i), text});
		                              }
		                              // Closes the menu without a choice, which lets the blocked
		                              // SendMessageW return.
		                              EndMenu();
		                              return true;
	                              });
	SendMessageW(*m_disAsm, WM_RBUTTONUP, 0, At(100, 10));
	EXPECT_TRUE(actor.IsDone());
	EXPECT_EQ(
	    (std::vector<MENUENTRY>{
	        {40001, L"Goto PC"}, {40002, L"Goto Address..."}, {40004, L"Edit Comment..."}, {40005, L"Find Callers"}}),
	    shown);
	// Dismissed: nothing ran.
	EXPECT_EQ(0x2000U, m_disAsm->GetAddress());
}

TEST_F(DisAsmWindowTest, WM_COPYPutsTheSelectedLinesOnTheClipboard)
{
	SetRamWord(0x100000, 0x3C088080);
	SetRamWord(0x100004, 0x27BDFFF0);
	SetRamWord(0x100008, 0x00000000);
	// The higher address is given first, yet the copy below must run from the lower one upwards.
	m_disAsm->SetSelection(0x100008, 0x100000);
	// Known text goes in first, so a copy that did nothing can't pass on what an earlier test left
	// behind.
	PutClipboardText(L"before");
	SendMessageW(*m_disAsm, WM_COPY, 0, 0);
	EXPECT_EQ(L"00100000    3C088080    LUI            T0, $8080\r\n"
	          L"00100004    27BDFFF0    ADDIU          SP, SP, $FFF0\r\n"
	          L"00100008    00000000    NOP            ",
	          ClipboardText());
	HWND owner = nullptr;
	if(OpenClipboard(nullptr))
	{
		owner = GetClipboardOwner();
		CloseClipboard();
	}
	EXPECT_EQ(static_cast<HWND>(*m_disAsm), owner);

	// The whole address space: cut to the cap, and the window answers.
	m_disAsm->SetSelection(0, 0xFFFFFFFC);
	SendMessageW(*m_disAsm, WM_COPY, 0, 0);
	const std::wstring whole = ClipboardText();
	EXPECT_EQ(L"00000000    ", whole.substr(0, 12));
	EXPECT_EQ(0U, whole.size() % 1);
	// Breaks stand between lines and not after the last, so the count starts at one.
	size_t lines = 1;
	for(size_t at = whole.find(L"\r\n"); at != std::wstring::npos; at = whole.find(L"\r\n", at + 2))
	{
		lines++;
	}
	// The selection spans 2^30 words, of which the copy keeps the first 65536.
	EXPECT_EQ(0x10000U, lines);

	// A clipboard held elsewhere: nothing happens.
	PutClipboardText(L"held");
	// Holding the clipboard open here makes the control's own attempt to open it fail.
	ASSERT_TRUE(OpenClipboard(nullptr));
	SendMessageW(*m_disAsm, WM_COPY, 0, 0);
	CloseClipboard();
	EXPECT_EQ(L"held", ClipboardText());
}

// The signal slots only post: the view follows the PC once the window's
// own thread handles the message.
TEST_F(DisAsmWindowTest, MachineSignalsFromAnotherThreadAreHandledOnTheWindowsThread)
{
	// Anything still queued is handled first, so the later change of address can only come from
	// the signal.
	TestSupport::PumpMessages();
	// Deliberately not a multiple of four: the view has to round it down to 0x100004.
	m_machine->GetEeContext().state.pc = 0x100006;
	std::thread emulation([this]() { m_machine->OnMachineStateChange(); });
	// After the join the signal has been delivered in full, yet the view is still at 0 because no
	// message has been handled on this thread.
	emulation.join();
	EXPECT_EQ(0U, m_disAsm->GetAddress());
	TestSupport::PumpMessages();
	// Off the page: the page starts at the PC, word aligned.
	EXPECT_EQ(0x100004U, m_disAsm->GetAddress());

	// Still on the page (the last line): the view stays.
	const uint32_t last = 0x100004 + 4 * m_disAsm->GetGeometry().GetVisibleSpan();
	m_machine->GetEeContext().state.pc = last;
	std::thread([this]() { m_machine->OnMachineStateChange(); }).join();
	TestSupport::PumpMessages();
	EXPECT_EQ(0x100004U, m_disAsm->GetAddress());
	// One past it moves the page.
	m_machine->GetEeContext().state.pc = last + 4;
	std::thread([this]() { m_machine->OnMachineStateChange(); }).join();
	TestSupport::PumpMessages();
	EXPECT_EQ(last + 4, m_disAsm->GetAddress());
}

TEST_F(DisAsmWindowTest, WheelScrollBarAndKeysMoveTheView)
{
	struct CASE
	{
		UINT message;
		WPARAM wparam;
		uint32_t from;
		uint32_t to;
	};
	// A wheel message moves three lines whatever the size of its delta: -1 and -120 both add 12
	// bytes, and 360 goes back no further than 120. A page is ten lines, 0x28 bytes, independent
	// of the window's height. Thumb and top requests are ignored.
	const CASE cases[] = {
	    {WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0x1000, 0x100C},
	    {WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-1)), 0x1000, 0x100C},
	    {WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0x1000, 0x0FF4},
	    {WM_MOUSEWHEEL, MAKEWPARAM(0, 360), 0x1000, 0x0FF4},
	    {WM_VSCROLL, SB_LINEUP, 0x1000, 0x0FFC},
	    {WM_VSCROLL, SB_LINEDOWN, 0x1000, 0x1004},
	    {WM_VSCROLL, SB_PAGEUP, 0x1000, 0x0FD8},
	    {WM_VSCROLL, SB_PAGEDOWN, 0x1000, 0x1028},
	    {WM_VSCROLL, SB_THUMBTRACK, 0x1000, 0x1000},
	    {WM_VSCROLL, SB_TOP, 0x1000, 0x1000},
	    // From 0 upwards wraps to the top of the address space.
	    {WM_VSCROLL, SB_LINEUP, 0, 0xFFFFFFFC},
	};
	for(const auto& c : cases)
	{
		m_disAsm->SetAddress(c.from);
		SendMessageW(*m_disAsm, c.message, c.wparam, 0);
		EXPECT_EQ(c.to, m_disAsm->GetAddress()) << c.message << " " << c.wparam;
	}

	// Lines at the top of the address space show unmapped words.
	m_disAsm->SetAddress(0xFFFFFFFC);
	m_disAsm->SetSelection(0xFFFFFFFC);
	SendMessageW(*m_disAsm, WM_COPY, 0, 0);
	EXPECT_EQ(L"FFFFFFFC    CCCCCCCC", ClipboardText().substr(0, 20));

	// Down to the last visible line keeps the view; one more moves it.
	const unsigned int span = m_disAsm->GetGeometry().GetVisibleSpan();
	m_disAsm->SetAddress(0x1000);
	// The selection starts one line above the last visible one. The arrow keys move the start and
	// leave the end at 0x1000.
	m_disAsm->SetSelection(0x1000 + 4 * (span - 1), 0x1000);
	SendMessageW(*m_disAsm, WM_KEYDOWN, VK_DOWN, 0);
	EXPECT_EQ(0x1000 + 4 * span, m_disAsm->GetSelectionStart());
	EXPECT_EQ(0x1000U, m_disAsm->GetSelectionEnd());
	EXPECT_EQ(0x1000U, m_disAsm->GetAddress());
	// The start now passes the last visible line, so the view follows by a single line, not by a
	// page.
	SendMessageW(*m_disAsm, WM_KEYDOWN, VK_DOWN, 0);
	EXPECT_EQ(0x1004U, m_disAsm->GetAddress());
	// The selection sits on the top line, so moving up has to take the view along.
	m_disAsm->SetSelection(0x1004);
	SendMessageW(*m_disAsm, WM_KEYDOWN, VK_UP, 0);
	EXPECT_EQ(0x1000U, m_disAsm->GetSelectionStart());
	EXPECT_EQ(0x1000U, m_disAsm->GetAddress());

	// F9 toggles the breakpoint at the selection start.
	SendMessageW(*m_disAsm, WM_KEYDOWN, VK_F9, 0);
	EXPECT_EQ(1U, m_machine->GetEeContext().breakpoints.count(0x1000));
	SendMessageW(*m_disAsm, WM_KEYDOWN, VK_F9, 0);
	EXPECT_TRUE(m_machine->GetEeContext().breakpoints.empty());
}

TEST_F(DisAsmWindowTest, ClicksSelectAndGutterDoubleClicksToggleBreakpoints)
{
	m_disAsm->SetAddress(0x100000);
	SetShift(false);
	SendMessageW(*m_disAsm, WM_LBUTTONDOWN, MK_LBUTTON, At(100, 2 * m_pitch + 1));
	EXPECT_EQ(0x100008U, m_disAsm->GetSelectionStart());
	EXPECT_EQ(0xFFFFFFFFU, m_disAsm->GetSelectionEnd());
	EXPECT_EQ(static_cast<HWND>(*m_disAsm), GetFocus());
	// Dragging extends nothing without Shift: it moves the start.
	SendMessageW(*m_disAsm, WM_MOUSEMOVE, MK_LBUTTON, At(100, 4 * m_pitch));
	EXPECT_EQ(0x100010U, m_disAsm->GetSelectionStart());
	SendMessageW(*m_disAsm, WM_MOUSEMOVE, 0, At(100, 6 * m_pitch));
	EXPECT_EQ(0x100010U, m_disAsm->GetSelectionStart());
	// In the gutter a click selects nothing.
	SendMessageW(*m_disAsm, WM_LBUTTONDOWN, MK_LBUTTON, At(18, 0));
	EXPECT_EQ(0x100010U, m_disAsm->GetSelectionStart());

	// The key table is set in addition to MK_SHIFT in the message, so both sources agree that
	// Shift is down.
	SetShift(true);
	SendMessageW(*m_disAsm, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, At(100, 1));
	// A click with Shift keeps the start and sets the end, here to a lower address.
	EXPECT_EQ(0x100010U, m_disAsm->GetSelectionStart());
	EXPECT_EQ(0x100000U, m_disAsm->GetSelectionEnd());
	SetShift(false);
	// A click on the start line clears the range.
	SendMessageW(*m_disAsm, WM_LBUTTONDOWN, MK_LBUTTON, At(300, 4 * m_pitch + 2));
	EXPECT_EQ(0x100010U, m_disAsm->GetSelectionStart());
	EXPECT_EQ(0xFFFFFFFFU, m_disAsm->GetSelectionEnd());

	SendMessageW(*m_disAsm, WM_LBUTTONDBLCLK, MK_LBUTTON, At(18, 3 * m_pitch + 1));
	EXPECT_EQ(CMIPSCpu::BreakpointSet({0x10000C}), m_machine->GetEeContext().breakpoints);
	// Right of the gutter a double-click leaves breakpoints alone.
	SendMessageW(*m_disAsm, WM_LBUTTONDBLCLK, MK_LBUTTON, At(19, 3 * m_pitch + 1));
	// The second double-click in the gutter takes the breakpoint away. Had the one at x 19 counted
	// too, three toggles would have left it set.
	SendMessageW(*m_disAsm, WM_LBUTTONDBLCLK, MK_LBUTTON, At(2, 3 * m_pitch + 1));
	EXPECT_TRUE(m_machine->GetEeContext().breakpoints.empty());
}

TEST_F(DisAsmWindowTest, EditCommentStoresOrRemovesTheComment)
{
	CScriptedUserInteraction user;
	CMIPSCpu& cpu = m_machine->GetEeContext();
	int tagSignals = 0;
	// The slot refers to a local counter, so the connection is scoped and ends with the test,
	// before the machine goes.
	boost::signals2::scoped_connection connection = cpu.comments.OnTagListChange.connect([&]() { tagSignals++; });
	m_disAsm->SetSelection(0x100040);
	user.AnswerInputBox(std::wstring(L"loop start"));
	user.AnswerInputBox(std::nullopt);
	// An empty text and a cancelled box differ: the first removes the comment, the second keeps
	// it.
	user.AnswerInputBox(std::wstring(L""));
	Command(CDisAsm::ID_EDITCOMMENT);
	EXPECT_STREQ("loop start", cpu.comments.Find(0x100040));
	Command(CDisAsm::ID_EDITCOMMENT);
	EXPECT_STREQ("loop start", cpu.comments.Find(0x100040));
	Command(CDisAsm::ID_EDITCOMMENT);
	EXPECT_EQ(nullptr, cpu.comments.Find(0x100040));
	ASSERT_EQ(3U, user.GetInputBoxes().size());
	EXPECT_EQ(L"Edit Comment", user.GetInputBoxes()[0].title);
	EXPECT_EQ(L"Enter new comment:", user.GetInputBoxes()[0].prompt);
	EXPECT_EQ(L"", user.GetInputBoxes()[0].initialText);
	EXPECT_EQ(L"loop start", user.GetInputBoxes()[1].initialText);
	// Neither storing nor removing a comment through the command raises the signal for a changed
	// list.
	EXPECT_EQ(0, tagSignals);
}

TEST_F(DisAsmWindowTest, FindCallersListsTheJumpsToTheSelection)
{
	SetRamWord(0x2000, 0x0C040000); // JAL 0x00100000
	SetRamWord(0x3000, 0x08040000); // J 0x00100000
	SetRamWord(0x3004, 0x0C040001); // JAL 0x00100004
	// The last word of the 32 MB of RAM, to show that the search reaches the very end.
	SetRamWord(0x1FFFFFC, 0x0C040000);
	m_disAsm->SetSelection(0x100000);
	testing::internal::CaptureStdout();
	Command(CDisAsm::ID_FINDCALLERS);
	fflush(stdout);
	// Callers are listed by ascending address, and the J at 0x3000 appears under the same label as
	// the JALs. The jump to 0x00100004 is left out, as only the exact target counts.
	EXPECT_EQ("Searching callers...\r\nJAL: 0x00002000\r\nJAL: 0x00003000\r\nJAL: 0x01FFFFFC\r\nDone.\r\n",
	          testing::internal::GetCapturedStdout());
}

// A breakpoint hit on the emulation thread: once the posted messages are
// handled, the page starts at the PC and marks it.
TEST(DisAsmMachineTest, ABreakpointHitRepaintsThePcMarker)
{
	auto machine = std::make_unique<CPS2VM>();
	testing::internal::CaptureStdout();
	machine->Initialize();
	testing::internal::GetCapturedStdout();
	// ADDIU T0, T0, 1; BEQ R0, R0, +1; NOP; ADDIU T1, T1, 1; B self; NOP.
	const uint32_t program[] = {0x25080001, 0x10000001, 0x00000000, 0x25290001, 0x1000FFFF, 0x00000000};
	memcpy(machine->GetRam() + 0x100000, program, sizeof(program));
	CMIPSCpu& cpu = machine->GetEeContext();
	cpu.state.pc = 0x100000;
	cpu.ToggleBreakpoint(0x10000C);
	{
		// The block destroys the control and its parent before the machine they show is shut down.
		TestSupport::CTestWindow parent(CLIENT_WIDTH, CLIENT_HEIGHT);
		ShowWindow(parent, SW_SHOW);
		CDisAsm disAsm(parent, CRect(0, 0, CLIENT_WIDTH, CLIENT_HEIGHT), *machine, &cpu);
		TestSupport::PumpMessages();
		const int pitch = disAsm.GetGeometry().GetPitch();

		machine->Resume();
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		// Messages are handled while waiting, because the machine runs on another thread and its
		// signals reach the control only through this queue. The deadline turns a missed
		// breakpoint into a failure instead of a hang.
		while(machine->GetStatus() == CVirtualMachine::RUNNING && std::chrono::steady_clock::now() < deadline)
		{
			TestSupport::PumpMessages();
			Sleep(5);
		}
		ASSERT_EQ(CVirtualMachine::PAUSED, machine->GetStatus());
		ASSERT_EQ(0x10000CU, cpu.state.pc);
		// The machine may have stopped after the loop last handled messages, so the final signal
		// can still be queued.
		TestSupport::PumpMessages();
		EXPECT_EQ(0x10000CU, disAsm.GetAddress());

		const CRect client = disAsm.GetClientRect();
		CDibPage page(client.Width(), client.Height());
		disAsm.Paint(page.Dc());
		EXPECT_EQ(YELLOW, page.Pixel(3 + 3, 1 + 2 + 6));
		// And the window on the screen was repainted with it.
		if(TestSupport::CXvfbScreen::IsAvailable())
		{
			POINT origin = {0, 0};
			ClientToScreen(disAsm, &origin);
			// No pixel has this value, so the loop reads the screen at least once.
			uint32_t marker = ~0U;
			// The screen may lag behind the window's painting, hence up to 50 tries, 20 ms apart.
			// These pixels are 0xRRGGBB, so yellow is 0xFFFF00 here.
			for(int attempt = 0; attempt < 50 && marker != 0xFFFF00; attempt++)
			{
				TestSupport::PumpMessages();
				GdiFlush();
				marker = TestSupport::CXvfbScreen::GetPixel(origin.x + 3 + 3, origin.y + 1 + 2 + 6);
				if(marker != 0xFFFF00)
				{
					Sleep(20);
				}
			}
			EXPECT_EQ(0xFFFF00U, marker);
		}
		// Below the arrow the disc shows.
		EXPECT_EQ(DARK_RED, page.Pixel(1 + 7, 1 + 1 + 13));
		EXPECT_NE(YELLOW, page.Pixel(3 + 3, 1 + pitch + 2 + 6));
	}
	machine->Destroy();
}

// VU1 micro memory: lower words at addresses with bit 2 clear, upper with
// it set; an upper word with the I bit makes its lower word an immediate.
TEST_F(DisAsmWindowTest, VectorUnitLinesAreUpperOrLowerByBitTwo)
{
	// The words alternate lower, upper, lower, upper. The last one has bit 31 set, so the word
	// before it is shown as an immediate, and its own operation is still listed, as NOP.
	const uint32_t words[] = {0x10010005, 0x01E30868, 0x3F800000, 0x800002FF};
	memcpy(m_machine->GetMicroMem1(), words, sizeof(words));
	CDisAsm vu1(*m_parent, CRect(0, 0, CLIENT_WIDTH, CLIENT_HEIGHT), *m_machine, &m_machine->GetVu1Context());
	vu1.SetSelection(0, 0xC);
	SendMessageW(vu1, WM_COPY, 0, 0);
	EXPECT_EQ(L"00000000    10010005    IADDIU         VI1, VI0, $0005\r\n"
	          L"00000004    01E30868    ADD            VF1xyzw, VF1xyzw, VF3xyzw\r\n"
	          L"00000008    3F800000    LOI            $3F800000\r\n"
	          L"0000000C    800002FF    NOP            ",
	          ClipboardText());
}

namespace
{
	// An instruction set whose formatting runs out of memory.
	class CFailingSet : public CMA_EE
	{
	public:
		// Copying and painting both format a mnemonic for their lines, so overriding this one
		// method makes either of them fail.
		void FormatMnemonic(CMIPSCpu*, uint32_t, uint32_t, char*, unsigned int) const override
		{
			throw std::bad_alloc();
		}
	};
}

// An allocation failure while copying or painting stays inside the window:
// the clipboard is closed again and the messages return.
TEST_F(DisAsmWindowTest, AnAllocationFailureNeverLeavesTheWindowProcedure)
{
	// The set and the CPU are declared before the control that uses them, so they are destroyed
	// after it.
	CFailingSet set;
	auto cpu = std::make_unique<CMIPSCpu>();
	cpu->instructionSet = &set;
	CDisAsm failing(*m_parent, CRect(0, 0, CLIENT_WIDTH, CLIENT_HEIGHT), *m_machine, cpu.get());
	failing.SetSelection(0, 8);
	testing::internal::CaptureStdout();
	SendMessageW(failing, WM_COPY, 0, 0);
	// RDW_UPDATENOW sends WM_PAINT before the call returns, so the exception is raised inside the
	// window procedure as well as in the direct Paint below.
	RedrawWindow(failing, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
	const CRect client = failing.GetClientRect();
	CDibPage page(client.Width(), client.Height());
	failing.Paint(page.Dc());
	fflush(stdout);
	const std::string output = testing::internal::GetCapturedStdout();
	EXPECT_NE(std::string::npos, output.find("CDisAsm: Copy failed")) << output;
	EXPECT_NE(std::string::npos, output.find("CDisAsm: Paint failed")) << output;
	// Opening would fail if the aborted copy had left the clipboard open.
	ASSERT_TRUE(OpenClipboard(nullptr));
	CloseClipboard();
}

TEST(CreateMaskBitmapTest, MagentaBecomesTheMaskAndTurnsBlack)
{
	// Magenta appears twice. The colour with blue 254 differs from it by one step and must count
	// as ordinary, as the match is exact.
	const COLORREF colours[] = {RGB(255, 0, 255),   RGB(128, 0, 0),   RGB(255, 0, 255),
	                            RGB(255, 255, 255), RGB(255, 0, 254), RGB(0, 0, 0)};
	const int count = 6;
	HDC screen = GetDC(nullptr);
	HBITMAP bitmap = CreateCompatibleBitmap(screen, count, 1);
	HDC dc = CreateCompatibleDC(screen);
	HGDIOBJ old = SelectObject(dc, bitmap);
	for(int x = 0; x < count; x++)
	{
		SetPixel(dc, x, 0, colours[x]);
	}
	// A bitmap can be selected into only one context at a time, so it is released before
	// CreateMaskBitmap works on it.
	SelectObject(dc, old);

	// Returns a new bitmap that the caller has to delete, and also changes the one passed in: its
	// magenta pixels turn black.
	HBITMAP mask = CreateMaskBitmap(bitmap);
	ASSERT_NE(nullptr, mask);
	BITMAP info = {};
	GetObjectW(mask, sizeof(info), &info);
	EXPECT_EQ(count, info.bmWidth);
	EXPECT_EQ(1, info.bmHeight);
	EXPECT_EQ(1, info.bmPlanes);
	EXPECT_EQ(1, info.bmBitsPixel);

	old = SelectObject(dc, mask);
	// White marks the pixels that were magenta, the transparent ones. An original black pixel
	// stays black in the mask, which tells it from a former magenta one.
	const COLORREF expectedMask[] = {WHITE, BLACK, WHITE, BLACK, BLACK, BLACK};
	for(int x = 0; x < count; x++)
	{
		EXPECT_EQ(expectedMask[x], GetPixel(dc, x, 0)) << x;
	}
	SelectObject(dc, bitmap);
	const COLORREF expectedImage[] = {BLACK, RGB(128, 0, 0), BLACK, WHITE, RGB(255, 0, 254), BLACK};
	for(int x = 0; x < count; x++)
	{
		EXPECT_EQ(expectedImage[x], GetPixel(dc, x, 0)) << x;
	}
	// Takes the tested bitmap out of the context, since neither it nor the mask may be selected
	// when deleted.
	SelectObject(dc, old);
	DeleteDC(dc);
	ReleaseDC(nullptr, screen);
	DeleteObject(mask);
	DeleteObject(bitmap);
}

namespace
{
	// A minimal MDI frame that supplies the client window an MDI child needs as its parent. The
	// client is created after the frame because it is a child of it, and the destructor takes the
	// window away with the object.
	class CTestFrame : public CMDIFrame
	{
	public:
		CTestFrame()
		{
			Create(0, TestSupport::RegisterTestClass(), L"Frame", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE,
			       CRect(0, 0, 900, 700), nullptr);
			CreateClient();
		}
		~CTestFrame() override
		{
			Destroy();
		}
	};
}

TEST(DisAsmWndTest, TheMdiChildHostsTheControlOverItsClientArea)
{
	auto machine = MachineTestSupport::MakeMachine();
	CTestFrame frame;
	{
		// The inner block ends the window's life while the frame and the machine still exist, so
		// its removal can be checked afterwards.
		CDisAsmWnd window(*frame.GetClient(), *machine, &machine->GetEeContext());
		wchar_t className[32] = {};
		GetClassNameW(window, className, 32);
		EXPECT_STREQ(L"CDisAsmWnd", className);
		EXPECT_EQ(L"Disassembly", window.GetText());
		const LONG style = GetWindowLongW(window, GWL_STYLE);
		EXPECT_TRUE(style & WS_CAPTION);
		EXPECT_TRUE(style & WS_SYSMENU);
		EXPECT_TRUE(style & WS_THICKFRAME);
		EXPECT_TRUE(style & WS_MAXIMIZEBOX);
		EXPECT_FALSE(style & WS_MINIMIZEBOX);
		EXPECT_TRUE(style & WS_CLIPCHILDREN);
		EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_MDICHILD);
		ASSERT_NE(nullptr, window.GetDisAsm());
		EXPECT_EQ(static_cast<HWND>(window), GetParent(*window.GetDisAsm()));

		// The size change is delivered before the call returns, so the control must already fill
		// the new client area.
		SetWindowPos(window, nullptr, 10, 10, 500, 300, SWP_NOZORDER);
		const CRect client = window.GetClientRect();
		// The control's outer rectangle is compared, because its border lies inside the host's
		// client area.
		const CRect control = window.GetDisAsm()->GetWindowRect();
		EXPECT_EQ(client.Width(), control.Width());
		EXPECT_EQ(client.Height(), control.Height());

		// The focus goes on to the control; WM_COPY too.
		SetFocus(window);
		EXPECT_EQ(static_cast<HWND>(*window.GetDisAsm()), GetFocus());
		memset(machine->GetRam() + 0x100000, 0, 4);
		window.GetDisAsm()->SetSelection(0x100000);
		SendMessageW(window, WM_COPY, 0, 0);
		EXPECT_EQ(L"00100000    00000000    NOP            ", ClipboardText());

		// The close box hides.
		ShowWindow(window, SW_SHOW);
		SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
		// Closing only hides the window, so the object and its handle stay valid and it can be
		// shown again.
		EXPECT_TRUE(window.IsWindow());
		EXPECT_FALSE(IsWindowVisible(window));
	}
	// Deleting the object took its window away.
	TestSupport::PumpMessages();
	EXPECT_EQ(nullptr, FindWindowExW(*frame.GetClient(), nullptr, L"CDisAsmWnd", nullptr));
}
