/*
 * Drives the debugger's register and memory windows and their tab strip with real window messages,
 * inside an MDI client. The fixtures use a fake machine whose status and signals the test
 * controls; one test boots a full machine and lets a breakpoint stop it. A signal raised on
 * another thread shows only after this thread has handled its messages, so those tests join the
 * thread, look, and then pump. The painting tests draw into a 32-bit bitmap in memory and examine
 * its pixels.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "framework/win32/ScriptedUserInteraction.h"
#include "framework/win32/StatusBar.h"
#include "mips/MIPSAssembler.h"
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap_LSBF.h"
#include "ps2/PS2VM.h"
#include "tests/framework/win32/TestWindow.h"
#include "ui_win32/debugger/MemoryViewMIPS.h"
#include "ui_win32/debugger/MemoryViewMIPSWnd.h"
#include "ui_win32/debugger/MemoryViewPtr.h"
#include "ui_win32/debugger/NiceTabs.h"
#include "ui_win32/debugger/RegViewFPU.h"
#include "ui_win32/debugger/RegViewPage.h"
#include "ui_win32/debugger/RegViewWnd.h"

using Framework::Win32::CScriptedUserInteraction;

namespace
{
	// A machine that only says whether it runs and raises its signals when
	// told to.
	class CFakeMachine : public CVirtualMachine
	{
	public:
		STATUS GetStatus() const override
		{
			return status;
		}
		void Pause() override {}
		void Resume() override {}

		// Paused is the state in which the views read devices and accept a goto. A test changes it
		// by plain assignment, which raises no signal.
		STATUS status = PAUSED;
	};

	// A frame with an MDI client, the parent the debugger gives its views.
	class CMdiHost
	{
	public:
		CMdiHost()
		    : m_frame(1000, 800)
		{
			CLIENTCREATESTRUCT clientCreate = {};
			// The MDI client numbers its children upward from here, so the value has to stay clear
			// of command ids such as 40000 to 40003.
			clientCreate.idFirstChild = 0xFF00;
			m_client = CreateWindowExW(0, L"MDICLIENT", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, 1000,
			                           800, m_frame, nullptr, GetModuleHandleW(nullptr), &clientCreate);
			// IsWindowVisible is true only if all the parents are visible too, so the tests on the
			// children need the frame shown.
			ShowWindow(m_frame, SW_SHOW);
		}

		HWND GetClient() const
		{
			return m_client;
		}

	private:
		// Windows destroys children with their parent, so m_client needs no DestroyWindow of its
		// own.
		TestSupport::CTestWindow m_frame;
		HWND m_client = nullptr;
	};

	// Pumps after the resize so that the messages it queues are handled before the caller reads
	// the layout.
	void PlaceChild(HWND child, int width, int height)
	{
		SetWindowPos(child, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
		ShowWindow(child, SW_SHOW);
		TestSupport::PumpMessages();
	}

	bool Contains(const std::string& text, const std::string& part)
	{
		return text.find(part) != std::string::npos;
	}

	// A full click at mid-height of the strip. SendMessage returns after the window procedure has
	// run, so the tab has changed by then without pumping.
	void ClickTab(CNiceTabs& tabs, int x)
	{
		SendMessageW(tabs, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 10));
		SendMessageW(tabs, WM_LBUTTONUP, 0, MAKELPARAM(x, 10));
	}

	// Supplies a CPU context whose read map covers 32 MB of RAM and nothing else. Windows made in
	// a test body or in a derived fixture are destroyed before these members, so they do not
	// outlive the context and the machine they refer to.
	class RegMemWindowTest : public ::testing::Test
	{
	protected:
		RegMemWindowTest()
		{
			m_context.memoryMap = std::make_unique<CMemoryMap_LSBF>();
			// Must come before the insertion below: a later resize could move the buffer and leave
			// the map with a dead pointer.
			m_ram.resize(0x2000000);
			m_context.memoryMap->InsertMemoryRegion(CMemoryMap::MAP_READ, 0, 0x1FFFFFF, m_ram.data(), 0);
		}

		CFakeMachine m_machine;
		CMIPSCpu m_context;
		std::vector<uint8_t> m_ram;
		CMdiHost m_host;
	};
}

TEST_F(RegMemWindowTest, PagesRebuildOnTheirOwnThread)
{
	// Set before the window exists, yet the General page stays empty until a signal makes it build
	// its text.
	m_context.state.gpr[1].w[0] = 1;
	CRegViewWnd window(m_host.GetClient(), m_machine, &m_context);
	PlaceChild(window, 400, 500);
	CRegViewPage* general = window.GetPage(CRegViewWnd::PAGE_GENERAL);
	CRegViewPage* vu = window.GetPage(CRegViewWnd::PAGE_VU);
	// Only the VU page has text before the machine first speaks.
	EXPECT_EQ("", general->GetText());
	EXPECT_EQ("", window.GetPage(CRegViewWnd::PAGE_FPU)->GetText());
	// VF0 is the VU's constant register (0, 0, 0, 1), hence the single 1 in a context nobody has
	// written to.
	EXPECT_TRUE(
	    Contains(vu->GetText(), "VF0  : +0.0000000e+00 +0.0000000e+00\r\n       +0.0000000e+00 +1.0000000e+00\r\n"));

	// Raised on another thread (the emulation thread after a breakpoint):
	// the pages only ask their own thread to rebuild.
	std::thread emulation(
	    [&]()
	    {
		    m_machine.OnMachineStateChange();
		    m_machine.OnRunningStateChange();
	    });
	emulation.join();
	// The join guarantees that both signals have been raised, so text that is still empty shows
	// that the rebuild waits for this thread's messages.
	EXPECT_EQ("", general->GetText());
	TestSupport::PumpMessages();
	// A 128-bit register takes 32 hexadecimal digits: 31 zeros before the 1.
	EXPECT_TRUE(Contains(general->GetText(), "AT : 0x" + std::string(31, '0') + "1\r\n"));
	EXPECT_TRUE(Contains(window.GetPage(CRegViewWnd::PAGE_SCU)->GetText(), "    Status : 0x00000000\r\n"));

	// On the window's own thread (a pause from the user interface) at once.
	m_context.state.gpr[1].w[0] = 2;
	// 0x3F800000 is 1.0 as an IEEE single.
	m_context.state.fpr[0].word = 0x3F800000;
	// No pumping follows: the text must have changed when this call returns.
	m_machine.OnRunningStateChange();
	EXPECT_TRUE(Contains(general->GetText(), "AT : 0x" + std::string(31, '0') + "2\r\n"));
	EXPECT_TRUE(
	    Contains(window.GetPage(CRegViewWnd::PAGE_FPU)->GetText(), "F0  : +1.000000000000000000000000e+00\r\n"));
}

TEST_F(RegMemWindowTest, TabClicksSwitchPages)
{
	CRegViewWnd window(m_host.GetClient(), m_machine, &m_context);
	PlaceChild(window, 400, 300);
	CNiceTabs& tabs = window.GetTabs();
	ASSERT_EQ(4U, tabs.GetTabCount());
	RECT client = {};
	GetClientRect(window, &client);
	RECT tabRect = {};
	GetWindowRect(tabs, &tabRect);
	// Passing the RECT as two points brings both corners from screen into client coordinates,
	// where the strip has to start 21 pixels above the bottom.
	MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&tabRect), 2);
	EXPECT_EQ(client.bottom - 21, tabRect.top);
	EXPECT_EQ(client.right, tabRect.right - tabRect.left);

	std::vector<uint32_t> changes;
	auto connection = tabs.OnTabChange.connect([&](uint32_t id) { changes.push_back(id); });
	EXPECT_EQ(window.GetPage(CRegViewWnd::PAGE_GENERAL), window.GetCurrentPage());
	// By the end of this order each page has been checked both shown and hidden.
	for(unsigned int id : {2U, 3U, 1U, 0U, 0U})
	{
		ClickTab(tabs, tabs.GetTabX(id) + tabs.GetTabWidth(id) / 2);
		EXPECT_EQ(id, tabs.GetSelectedIndex());
		CRegViewPage* page = window.GetPage(id);
		EXPECT_EQ(page, window.GetCurrentPage());
		for(unsigned int other = 0; other < CRegViewWnd::PAGE_COUNT; other++)
		{
			HWND otherPage = *window.GetPage(other);
			EXPECT_EQ(other == id, IsWindowVisible(otherPage) != FALSE) << id << " " << other;
			EXPECT_EQ(other == id, IsWindowEnabled(otherPage) != FALSE) << id << " " << other;
		}
		RECT pageRect = {};
		GetWindowRect(*page, &pageRect);
		EXPECT_EQ(client.bottom - 21, pageRect.bottom - pageRect.top);
	}
	// Clicking the selected tab raises the signal again.
	EXPECT_EQ((std::vector<uint32_t>{2, 3, 1, 0, 0}), changes);
	// A tab's edges are not part of it; nor is the strip past the last tab.
	ClickTab(tabs, tabs.GetTabX(2));
	ClickTab(tabs, tabs.GetTabX(3) + tabs.GetTabWidth(3) + 5);
	EXPECT_EQ(5U, changes.size());
	EXPECT_EQ(0U, tabs.GetSelectedIndex());
	// Register tabs cannot be closed: a click where the close box would be
	// changes nothing.
	RECT strip = {};
	GetClientRect(tabs, &strip);
	// The move comes first, so that a strip reacting to the pointer over a close box would have
	// done so before the click.
	SendMessageW(tabs, WM_MOUSEMOVE, 0, MAKELPARAM(strip.right - 12, 10));
	ClickTab(tabs, strip.right - 12);
	EXPECT_EQ(4U, tabs.GetTabCount());
}

TEST_F(RegMemWindowTest, FpuFormatMenu)
{
	m_context.state.fpr[0].word = 0x3F800000;
	CRegViewWnd window(m_host.GetClient(), m_machine, &m_context);
	PlaceChild(window, 400, 300);
	auto* fpu = static_cast<CRegViewFPU*>(window.GetPage(CRegViewWnd::PAGE_FPU));
	// Builds a new menu on each call and returns the ids that carry a check mark. It returns a
	// list so that two marks at once, or none, fail the comparison as well.
	auto checkedItem = [&]()
	{
		HMENU menu = fpu->CreateFormatMenu();
		std::vector<unsigned int> checked;
		for(unsigned int id = 40000; id <= 40003; id++)
		{
			// GetMenuState gives 0xFFFFFFFF for an id the menu lacks. That value contains
			// MF_CHECKED, so a missing item appears as an extra checked id.
			if(GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED)
			{
				checked.push_back(id);
			}
		}
		wchar_t text[64] = {};
		GetMenuStringW(menu, 2, text, 64, MF_BYPOSITION);
		EXPECT_EQ(std::wstring(L"Single Precision Floating-Point Numbers"), text);
		DestroyMenu(menu);
		return checked;
	};
	EXPECT_EQ(2U, fpu->GetFormat());
	EXPECT_EQ((std::vector<unsigned int>{40002}), checkedItem());

	struct
	{
		unsigned int command;
		// nullptr stands for a format that leaves the page without text.
		const char* firstLine;
	} cases[] = {
	    {40001, nullptr},
	    {40000, "F0  : 0x3F800000\r\n"},
	    {40003, nullptr},
	    {40002, "F0  : +1.000000000000000000000000e+00\r\n"},
	};
	for(const auto& c : cases)
	{
		SendMessageW(*fpu, WM_COMMAND, MAKEWPARAM(c.command, 0), 0);
		// A command id is 40000 plus the format, so 40002 selects format 2, which is also the one
		// set at the start.
		EXPECT_EQ(c.command - 40000, fpu->GetFormat());
		EXPECT_EQ((std::vector<unsigned int>{c.command}), checkedItem());
		if(c.firstLine)
		{
			// Position 0 is required: the text must begin with this line, not merely contain it.
			EXPECT_EQ(0U, fpu->GetText().find(c.firstLine)) << c.command;
		}
		else
		{
			EXPECT_EQ("", fpu->GetText()) << c.command;
		}
	}
}

TEST_F(RegMemWindowTest, ScrollRangeOfAPage)
{
	CRegViewWnd window(m_host.GetClient(), m_machine, &m_context);
	PlaceChild(window, 400, 900);
	// The signal gives the page its text, and the scroll range depends on the number of lines in
	// it.
	m_machine.OnMachineStateChange();
	CRegViewPage* general = window.GetPage(CRegViewWnd::PAGE_GENERAL);
	// -1 cannot be a result here, so the zeros below have to come from GetScrollRange.
	int minimum = -1;
	int maximum = -1;
	// 37 lines fit in the tall window.
	ASSERT_GE(general->GetLinesPerPage(), 37U);
	GetScrollRange(*general, SB_VERT, &minimum, &maximum);
	EXPECT_EQ(0, minimum);
	EXPECT_EQ(0, maximum);

	PlaceChild(window, 400, 200);
	const unsigned int perPage = general->GetLinesPerPage();
	ASSERT_LT(perPage, 37U);
	GetScrollRange(*general, SB_VERT, &minimum, &maximum);
	// The maximum is the number of lines that do not fit: with 15 on the page it would be 37 - 15
	// = 22.
	EXPECT_EQ(static_cast<int>(37 - perPage), maximum);
	// The wheel toward the user moves a line down, the other way back up.
	SendMessageW(*general, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
	EXPECT_EQ(1, GetScrollPos(*general, SB_VERT));
	SendMessageW(*general, WM_VSCROLL, SB_PAGEDOWN, 0);
	// A page down is expected to move ten lines, 1 + 10 = 11, however many the page shows. The
	// range must reach 11 for this, so at most 26 lines may fit at this height.
	EXPECT_EQ(11, GetScrollPos(*general, SB_VERT));
	SendMessageW(*general, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
	EXPECT_EQ(10, GetScrollPos(*general, SB_VERT));
}

// A breakpoint stops the running machine on its emulation thread; the
// pages then show the registers as the machine left them.
TEST(RegMemMachineTest, BreakpointHitRepaintsTheRegisterPages)
{
	CMdiHost host;
	auto machine = std::make_unique<CPS2VM>();
	// What Initialize prints is captured and dropped, which keeps it out of the test output.
	testing::internal::CaptureStdout();
	machine->Initialize();
	testing::internal::GetCapturedStdout();
	CMIPSCpu& ee = machine->GetEeContext();
	{
		// T0 = 5 in a block of its own, then a loop whose block holds the
		// breakpoint: the machine stops before it, at 0x100010.
		auto* code = reinterpret_cast<uint32_t*>(machine->GetRam() + 0x100000);
		CMIPSAssembler assembler(code);
		assembler.ADDIU(8, 0, 5);
		// This branch is at 0x100004 and its offset counts words from the delay slot: 0x100008 + 2
		// * 4 = 0x100010, which skips the NOP at 0x10000C.
		assembler.BEQ(0, 0, 2);
		assembler.NOP();
		assembler.NOP();
		assembler.ADDIU(9, 0, 7);
		// This branch is at 0x100014 and 0xFFFE means -2 words: 0x100018 - 8 = 0x100010, the ADDIU
		// just above.
		assembler.BEQ(0, 0, 0xFFFE);
		assembler.NOP();
	}
	ee.state.pc = 0x100000;
	// On the loop's branch, the second instruction of its block. The stop comes before the whole
	// block, so the ADDIU to T1 has not run and T1 must still read 0 below.
	ee.ToggleBreakpoint(0x100014);
	{
		// The enclosing scope ends before Destroy, so the window is gone while the machine and the
		// context it uses still exist.
		CRegViewWnd window(host.GetClient(), *machine, &ee);
		PlaceChild(window, 400, 700);
		CRegViewPage* general = window.GetPage(CRegViewWnd::PAGE_GENERAL);
		machine->Resume();
		const std::string t0 = "T0 : 0x" + std::string(31, '0') + "5\r\n";
		auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
		// Waits for the pause and the text together, since they arrive separately: the text
		// changes only when this thread handles its messages, so the loop has to pump. The 30
		// second limit turns a machine that never stops into a failed test.
		while(!(machine->GetStatus() == CVirtualMachine::PAUSED && Contains(general->GetText(), t0)) &&
		      std::chrono::steady_clock::now() < end)
		{
			TestSupport::PumpMessages();
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		}
		// The loop can end with a paint still pending, and the update check below needs it done.
		TestSupport::PumpMessages();
		EXPECT_EQ(CVirtualMachine::PAUSED, machine->GetStatus());
		EXPECT_EQ(0x100010U, ee.state.pc);
		EXPECT_TRUE(Contains(general->GetText(), t0)) << general->GetText();
		EXPECT_TRUE(Contains(general->GetText(), "T1 : 0x" + std::string(32, '0') + "\r\n"));
		// Repainted: nothing of the page is left to paint.
		EXPECT_FALSE(GetUpdateRect(*general, nullptr, FALSE));
		EXPECT_TRUE(Contains(window.GetPage(CRegViewWnd::PAGE_SCU)->GetText(), "   CPCOND0 : 0x"));
	}
	machine->Destroy();
}

namespace
{
	// Adds a memory window over the fixture's RAM. The 0x40 bytes from 0x100000 count up from
	// 0xA0, so 0x100010 holds 0xB0. m_view refers to the view inside m_window and therefore has to
	// be declared after it.
	class MemoryViewTest : public RegMemWindowTest
	{
	protected:
		MemoryViewTest()
		    : m_window(m_host.GetClient(), m_machine, &m_context)
		    , m_view(*m_window.GetMemoryView())
		{
			for(uint32_t i = 0; i < 0x40; i++)
			{
				m_ram[0x100000 + i] = static_cast<uint8_t>(0xA0 + i);
			}
		}

		// Sizes the window so that the view shows bytesPerLine bytes a line.
		void FitBytesPerLine(int bytesPerLine)
		{
			PlaceChild(m_window, 600, 400);
			// A line needs 5 * cw + 27 pixels, plus 3 * cw + 3 for each byte and for one column
			// more than it shows. With cw = 7 and 16 bytes that is 62 + 17 * 24 = 470, and the
			// spare half column makes it 482.
			const int cw = m_view.GetGeometry().GetCharacterWidth();
			// Half a column to spare either way.
			const int wanted = 5 * cw + 27 + (bytesPerLine + 1) * (3 * cw + 3) + (3 * cw + 3) / 2;
			// The client may not grow by exactly what the window grows, for instance when a scroll
			// bar comes or goes. Each pass corrects what is left, and delta is 0 once the width
			// fits.
			for(int attempt = 0; attempt < 3; attempt++)
			{
				RECT windowRect = {};
				GetWindowRect(m_window, &windowRect);
				const int delta = wanted - m_view.GetClientRect().Width();
				PlaceChild(m_window, windowRect.right - windowRect.left + delta, 400);
			}
			// A failed ASSERT leaves only this function; the calling test would go on with the
			// wrong width.
			ASSERT_EQ(bytesPerLine, m_view.GetGeometry().GetBytesPerLine());
		}

		void Goto(const std::wstring& answer)
		{
			// The answer must be queued first, because the command asks for it before SendMessage
			// returns.
			m_user.AnswerInputBox(answer);
			SendMessageW(m_view, WM_COMMAND, MAKEWPARAM(CMemoryViewMIPS::ID_GOTOADDRESS, 0), 0);
		}

		std::wstring StatusText()
		{
			// SB_GETTEXTW is given no buffer size, so the buffer has to exceed the longest text:
			// "Address : 0x" and eight digits make 20 characters.
			wchar_t text[64] = {};
			SendMessageW(m_window.GetStatusBar(), SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text));
			return text;
		}

		// Declared before m_window, so it exists before the window is built and until after it is
		// destroyed.
		CScriptedUserInteraction m_user;
		CMemoryViewMIPSWnd m_window;
		CMemoryViewMIPS& m_view;
	};
}

TEST_F(MemoryViewTest, GotoPutsTheLineFirstAndTheCaretOnIt)
{
	FitBytesPerLine(16);
	EXPECT_EQ(L"Address : 0x00000000", StatusText());
	// A message queue has one caret, by convention held by the focused window, so GetCaretPos
	// below needs the view to have the focus.
	SetFocus(m_view);
	TestSupport::PumpMessages();
	EXPECT_EQ(m_view, GetFocus());

	Goto(L"00100010");
	ASSERT_EQ(1U, m_user.GetInputBoxes().size());
	EXPECT_EQ(L"Goto Address", m_user.GetInputBoxes()[0].title);
	EXPECT_EQ(L"Enter new address:", m_user.GetInputBoxes()[0].prompt);
	EXPECT_EQ(L"00000000", m_user.GetInputBoxes()[0].initialText);
	EXPECT_EQ(0x00100010U, m_view.GetFirstAddress());
	EXPECT_EQ(0x00100010U, m_view.GetSelection());
	EXPECT_EQ(L"Address : 0x00100010", StatusText());
	const CMemoryViewGeometry geometry = m_view.GetGeometry();
	POINT caret = {};
	GetCaretPos(&caret);
	// The caret stands on the first byte of the top line: with cw = 7, x is 8 * 7 + 15 = 71.
	EXPECT_EQ(8 * geometry.GetCharacterWidth() + 15, caret.x);
	EXPECT_EQ(5, caret.y);
	EXPECT_EQ(L"B0", m_view.GetByteText(0x00100010));

	// Beyond the address space, not hexadecimal, cancelled: nothing moves.
	Goto(L"2004000");
	Goto(L"12zz");
	m_user.AnswerInputBox(std::nullopt);
	SendMessageW(m_view, WM_COMMAND, MAKEWPARAM(CMemoryViewMIPS::ID_GOTOADDRESS, 0), 0);
	// One box for the first goto, two for the refused answers and one for the cancelled one.
	EXPECT_EQ(4U, m_user.GetInputBoxes().size());
	EXPECT_EQ(0x00100010U, m_view.GetFirstAddress());
	EXPECT_EQ(0x00100010U, m_view.GetSelection());
	EXPECT_EQ(L"Address : 0x00100010", StatusText());

	// The last address is still there.
	Goto(L"2003FFF");
	// The first address is not compared here, because the scroll range ends a page before the last
	// line.
	EXPECT_EQ(0x2003FFFU, m_view.GetSelection());

	// While the machine runs, only a beep.
	m_machine.status = CVirtualMachine::RUNNING;
	SendMessageW(m_view, WM_COMMAND, MAKEWPARAM(CMemoryViewMIPS::ID_GOTOADDRESS, 0), 0);
	// Still five: the box must not even open.
	EXPECT_EQ(5U, m_user.GetInputBoxes().size());
	EXPECT_EQ((std::vector<UINT>{0xFFFFFFFF}), m_user.GetBeeps());
}

TEST_F(MemoryViewTest, UnmappedBytesShowCC)
{
	// The view's space extends 0x4000 bytes beyond the mapped RAM, so the addresses from 0x2000000
	// can be shown although the map has nothing there.
	EXPECT_EQ(0x2004000U, m_view.GetSize());
	EXPECT_EQ(L"A0", m_view.GetByteText(0x100000));
	EXPECT_EQ(L"CC", m_view.GetByteText(0x2000000));
	EXPECT_EQ(L"CC", m_view.GetByteText(0x2003FFF));
}

TEST_F(MemoryViewTest, KeysAndClicksMoveTheSelection)
{
	FitBytesPerLine(16);
	SetFocus(m_view);
	// There is nothing to the left of address 0, and the key must not wrap round to the end.
	SendMessageW(m_view, WM_KEYDOWN, VK_LEFT, 0);
	EXPECT_EQ(0U, m_view.GetSelection());
	SendMessageW(m_view, WM_KEYDOWN, VK_RIGHT, 0);
	SendMessageW(m_view, WM_KEYDOWN, VK_DOWN, 0);
	// One byte right and one line down: 0 + 1 + 16 = 17.
	EXPECT_EQ(17U, m_view.GetSelection());
	SendMessageW(m_view, WM_KEYDOWN, VK_UP, 0);
	EXPECT_EQ(1U, m_view.GetSelection());
	SendMessageW(m_view, WM_KEYDOWN, VK_UP, 0);
	// A line up from 1 would be 1 - 16, below the start, so the selection stays instead of
	// stopping at 0.
	EXPECT_EQ(1U, m_view.GetSelection());
	EXPECT_EQ(L"Address : 0x00000001", StatusText());

	const CMemoryViewGeometry geometry = m_view.GetGeometry();
	SendMessageW(m_view, WM_LBUTTONUP, 0, MAKELPARAM(geometry.GetByteX(3) + 1, geometry.GetLineY(2) + 1));
	EXPECT_EQ(2U * 16 + 3, m_view.GetSelection());
	EXPECT_EQ(L"Address : 0x00000023", StatusText());
	// The character column selects nothing.
	SendMessageW(m_view, WM_LBUTTONUP, 0, MAKELPARAM(geometry.GetCharColumnX() + 2, geometry.GetLineY(0) + 1));
	EXPECT_EQ(0x23U, m_view.GetSelection());
}

TEST_F(MemoryViewTest, TooNarrowForAByteScrollsNowhere)
{
	FitBytesPerLine(0);
	Goto(L"00100010");
	// With 0 bytes a line an address belongs to no line, so the goto must leave the view where it
	// is.
	EXPECT_EQ(0U, m_view.GetFirstAddress());
	int minimum = -1;
	int maximum = -1;
	GetScrollRange(m_view, SB_VERT, &minimum, &maximum);
	EXPECT_EQ(0, maximum);
}

TEST_F(RegMemWindowTest, PointerViewShowsItsBuffer)
{
	TestSupport::CTestWindow parent(400, 300);
	CMemoryViewPtr view(parent, RECT{0, 0, 400, 300});
	EXPECT_EQ(0U, view.GetSize());
	const uint8_t bytes[3] = {0x12, 0xAB, 0x7F};
	view.SetData(bytes, sizeof(bytes));
	EXPECT_EQ(3U, view.GetSize());
	EXPECT_EQ(L"AB", view.GetByteText(1));
	// A null buffer of size 0 empties the view again.
	view.SetData(nullptr, 0);
	EXPECT_EQ(0U, view.GetSize());
}

TEST_F(MemoryViewTest, MachineSignalFromAnotherThreadRepaintsOnTheViewsThread)
{
	FitBytesPerLine(16);
	TestSupport::PumpMessages();
	// Nothing may be waiting to be painted beforehand, so that what follows comes from the signals
	// alone.
	ASSERT_FALSE(GetUpdateRect(m_view, nullptr, FALSE));
	DWORD emulationThread = 0;
	std::thread emulation(
	    [&]()
	    {
		    emulationThread = GetCurrentThreadId();
		    m_machine.OnMachineStateChange();
		    // The second signal finds the first one's request still waiting and must not add
		    // another.
		    m_machine.OnMachineStateChange();
	    });
	emulation.join();
	// Asked once, by a message of the view's own, not painted meanwhile.
	unsigned int requests = 0;
	MSG message;
	// Messages are taken one at a time so that they can be counted. The filter admits only the
	// range for private messages, so a WM_PAINT would stay pending.
	while(PeekMessageW(&message, m_view, WM_USER, 0x7FFF, PM_REMOVE))
	{
		requests++;
		DispatchMessageW(&message);
	}
	EXPECT_EQ(1U, requests);
	EXPECT_NE(GetCurrentThreadId(), emulationThread);
	// No WM_PAINT was dispatched, so an empty update area means the request did not merely mark
	// the view for later painting.
	EXPECT_FALSE(GetUpdateRect(m_view, nullptr, FALSE));
}

// Bitmaps 107 and 108: 8 x 7 crosses, light and dark grey, on the strip's
// background.
TEST(NiceTabsResourceTest, CloseGlyphs)
{
	struct
	{
		unsigned int id;
		COLORREF cross;
	} cases[] = {
	    {107, RGB(192, 192, 192)},
	    {108, RGB(85, 85, 85)},
	};
	for(const auto& c : cases)
	{
		// Loaded from the running executable, so the test program itself has to carry these
		// resources.
		HBITMAP bitmap = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(c.id));
		ASSERT_NE(nullptr, bitmap) << c.id;
		BITMAP info = {};
		GetObjectW(bitmap, sizeof(info), &info);
		EXPECT_EQ(8, info.bmWidth);
		EXPECT_EQ(7, info.bmHeight);
		HDC deviceContext = CreateCompatibleDC(nullptr);
		// GetPixel reads a bitmap only through a device context, and the old object must be
		// selected back before DeleteObject, which fails on a bitmap still in use.
		HGDIOBJ old = SelectObject(deviceContext, bitmap);
		// Both strokes cross in the middle row; the corners between them are
		// background.
		EXPECT_EQ(c.cross, GetPixel(deviceContext, 0, 0)) << c.id;
		EXPECT_EQ(c.cross, GetPixel(deviceContext, 7, 0)) << c.id;
		EXPECT_EQ(c.cross, GetPixel(deviceContext, 3, 3)) << c.id;
		EXPECT_EQ(c.cross, GetPixel(deviceContext, 1, 6)) << c.id;
		EXPECT_EQ(RGB(247, 243, 233), GetPixel(deviceContext, 3, 0)) << c.id;
		EXPECT_EQ(RGB(247, 243, 233), GetPixel(deviceContext, 0, 3)) << c.id;
		SelectObject(deviceContext, old);
		DeleteDC(deviceContext);
		DeleteObject(bitmap);
	}
}

TEST_F(RegMemWindowTest, DeviceBytesAreReadOnlyWhilePaused)
{
	unsigned int reads = 0;
	// The handler returns the low byte of the address, so 0x200005A reads as 5A. The counter shows
	// whether it was called at all, which the text alone could not.
	m_context.memoryMap->InsertHandlerRegion(
	    CMemoryMap::MAP_READ, 0x2000000, 0x2000FFF,
	    [&](uint32_t address, uint32_t)
	    {
		    reads++;
		    return address & 0xFF;
	    },
	    1);
	CMemoryViewMIPSWnd window(m_host.GetClient(), m_machine, &m_context);
	CMemoryViewMIPS& view = *window.GetMemoryView();
	EXPECT_EQ(L"5A", view.GetByteText(0x200005A));
	EXPECT_EQ(1U, reads);
	// A device read may change the device: not while the machine runs.
	m_machine.status = CVirtualMachine::RUNNING;
	EXPECT_EQ(L"CC", view.GetByteText(0x200005A));
	EXPECT_EQ(1U, reads);
}

TEST_F(RegMemWindowTest, CloseBoxesOnlyHide)
{
	CRegViewWnd registers(m_host.GetClient(), m_machine, &m_context);
	CMemoryViewMIPSWnd memory(m_host.GetClient(), m_machine, &m_context);
	for(HWND window : {static_cast<HWND>(registers), static_cast<HWND>(memory)})
	{
		PlaceChild(window, 300, 300);
		ASSERT_TRUE(IsWindowVisible(window));
		// A click on the close box sends this same command, whose default handling ends in the
		// window's destruction.
		SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
		EXPECT_TRUE(IsWindow(window));
		EXPECT_FALSE(IsWindowVisible(window));
	}
	wchar_t title[32] = {};
	GetWindowTextW(registers, title, 32);
	EXPECT_EQ(std::wstring(L"Registers"), title);
	GetWindowTextW(memory, title, 32);
	EXPECT_EQ(std::wstring(L"Memory"), title);
}

namespace
{
	// The pointer view painted into a DIB of its client size.
	class CPaintedView : public CMemoryViewPtr
	{
	public:
		using CMemoryViewPtr::CMemoryViewPtr;

		// Draws the client area into a bitmap in memory and returns it row by row from the top.
		// The width and height are outputs; a pixel is found at y * width + x.
		std::vector<uint32_t> PaintToPixels(int& width, int& height)
		{
			RECT client = {};
			::GetClientRect(m_hWnd, &client);
			width = client.right;
			height = client.bottom;
			BITMAPINFO info = {};
			info.bmiHeader.biSize = sizeof(info.bmiHeader);
			info.bmiHeader.biWidth = width;
			// A negative height puts the top row first in memory. At 32 bits a pixel the rows have
			// no padding between them.
			info.bmiHeader.biHeight = -height;
			info.bmiHeader.biPlanes = 1;
			info.bmiHeader.biBitCount = 32;
			void* bits = nullptr;
			HDC deviceContext = CreateCompatibleDC(nullptr);
			HBITMAP bitmap = CreateDIBSection(deviceContext, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
			HGDIOBJ old = SelectObject(deviceContext, bitmap);
			Paint(deviceContext);
			// GDI may hold drawing calls back in a batch, so they must be flushed before the
			// memory is read directly.
			GdiFlush();
			// Copied now because DeleteObject frees the memory behind bits.
			std::vector<uint32_t> pixels(static_cast<const uint32_t*>(bits),
			                             static_cast<const uint32_t*>(bits) + width * height);
			SelectObject(deviceContext, old);
			DeleteObject(bitmap);
			DeleteDC(deviceContext);
			return pixels;
		}
	};

	// Looks for a pixel that is not white; right and bottom are excluded. The mask drops the top
	// byte, which carries no colour.
	bool HasInk(const std::vector<uint32_t>& pixels, int width, int left, int top, int right, int bottom)
	{
		for(int y = top; y < bottom; y++)
		{
			for(int x = left; x < right; x++)
			{
				if((pixels[y * width + x] & 0xFFFFFF) != 0xFFFFFF)
				{
					return true;
				}
			}
		}
		return false;
	}
}

TEST_F(RegMemWindowTest, ShortLastLineKeepsTheCharacterColumnInPlace)
{
	TestSupport::CTestWindow parent(700, 300);
	CPaintedView view(parent, RECT{0, 0, 10, 10});
	const int cw = view.GetGeometry().GetCharacterWidth();
	// Client width for 16 bytes a line, with half a column to spare.
	const int wanted = 5 * cw + 27 + 17 * (3 * cw + 3) + (3 * cw + 3) / 2;
	for(int attempt = 0; attempt < 3; attempt++)
	{
		const Framework::Win32::CRect windowRect = view.GetWindowRect();
		SetWindowPos(view, nullptr, 0, 0, windowRect.Width() + wanted - view.GetClientRect().Width(), 200,
		             SWP_NOZORDER);
	}
	const CMemoryViewGeometry geometry = view.GetGeometry();
	ASSERT_EQ(16, geometry.GetBytesPerLine());
	// 20 bytes make a full line of 16 and a second line of 4. 'A' leaves ink in both places, as 41
	// and as a letter.
	const std::vector<uint8_t> bytes(20, 'A');
	view.SetData(bytes.data(), static_cast<uint32_t>(bytes.size()));

	int width = 0;
	int height = 0;
	auto pixels = view.PaintToPixels(width, height);
	const int ch = geometry.GetCharacterHeight();
	// Each of these probes covers only its own cell: two digits, one character or eight address
	// digits. Ink from a neighbour could otherwise hide an empty cell.
	auto byteInk = [&](int line, int column)
	{
		const int x = geometry.GetByteX(column);
		return HasInk(pixels, width, x, geometry.GetLineY(line), x + 2 * cw, geometry.GetLineY(line) + ch);
	};
	auto charInk = [&](int line, int column)
	{
		const int x = geometry.GetCharColumnX() + column * cw;
		return HasInk(pixels, width, x, geometry.GetLineY(line), x + cw, geometry.GetLineY(line) + ch);
	};
	auto addressInk = [&](int line)
	{ return HasInk(pixels, width, 5, geometry.GetLineY(line), 5 + 8 * cw, geometry.GetLineY(line) + ch); };
	EXPECT_TRUE(addressInk(0));
	EXPECT_TRUE(addressInk(1));
	EXPECT_FALSE(addressInk(2));
	for(int column = 0; column < 16; column++)
	{
		EXPECT_TRUE(byteInk(0, column)) << column;
		EXPECT_TRUE(charInk(0, column)) << column;
		// Columns 0 to 3 of the second line hold bytes 16 to 19; the rest must be blank in both
		// areas.
		EXPECT_EQ(column < 4, byteInk(1, column)) << column;
		EXPECT_EQ(column < 4, charInk(1, column)) << column;
	}
	// Nothing between the short line's last byte and the character column.
	EXPECT_FALSE(HasInk(pixels, width, geometry.GetByteX(4), geometry.GetLineY(1), geometry.GetCharColumnX(),
	                    geometry.GetLineY(1) + ch));

	// Too narrow for a byte: nothing at all.
	SetWindowPos(view, nullptr, 0, 0, 5 * cw + 27 + 40, 200, SWP_NOZORDER);
	// With cw = 7, showing one byte needs two columns, 48 pixels beyond the fixed 62, and the
	// window has at most 40.
	ASSERT_EQ(0, view.GetGeometry().GetBytesPerLine());
	pixels = view.PaintToPixels(width, height);
	EXPECT_FALSE(HasInk(pixels, width, 0, 0, width, height));
}

namespace
{
	// Runs the strip's own Paint on a bitmap instead of the screen. It is still a live window, so
	// a click sent to it changes what the next painting shows.
	class CPaintedTabs : public CNiceTabs
	{
	public:
		using CNiceTabs::CNiceTabs;

		// Colours as COLORREF, row by row.
		std::vector<COLORREF> PaintToPixels(int width, int height)
		{
			BITMAPINFO info = {};
			info.bmiHeader.biSize = sizeof(info.bmiHeader);
			info.bmiHeader.biWidth = width;
			info.bmiHeader.biHeight = -height;
			info.bmiHeader.biPlanes = 1;
			info.bmiHeader.biBitCount = 32;
			void* bits = nullptr;
			HDC deviceContext = CreateCompatibleDC(nullptr);
			HBITMAP bitmap = CreateDIBSection(deviceContext, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
			HGDIOBJ old = SelectObject(deviceContext, bitmap);
			Paint(deviceContext);
			GdiFlush();
			std::vector<COLORREF> pixels;
			for(int i = 0; i < width * height; i++)
			{
				const uint32_t pixel = static_cast<const uint32_t*>(bits)[i];
				// A DIB pixel is 0x00RRGGBB and a COLORREF 0x00BBGGRR, so red and blue change
				// places to allow comparison with RGB().
				pixels.push_back(RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF));
			}
			SelectObject(deviceContext, old);
			DeleteObject(bitmap);
			DeleteDC(deviceContext);
			return pixels;
		}
	};
}

TEST(NiceTabsPaintTest, SelectedTabAndSeparators)
{
	TestSupport::CTestWindow parent(400, 100);
	CPaintedTabs tabs(parent, RECT{0, 0, 400, 21});
	// No tab is clicked before the first painting, so the first one has to be selected without it.
	tabs.InsertTab(L"General", 0);
	tabs.InsertTab(L"SCU", 1);
	tabs.InsertTab(L"FPU", 2);
	const int width = 400;
	auto pixels = tabs.PaintToPixels(width, 21);
	auto at = [&](int x, int y) { return pixels[y * width + x]; };
	const COLORREF background = RGB(247, 243, 233);
	const COLORREF face = RGB(212, 208, 200);
	const COLORREF grey = RGB(128, 128, 128);
	const int x0 = tabs.GetTabX(0);
	const int w0 = tabs.GetTabWidth(0);
	const int x1 = tabs.GetTabX(1);
	const int w1 = tabs.GetTabWidth(1);
	EXPECT_EQ(4, x0);
	// The tabs adjoin without a gap, so the selected tab's right edge at x0 + w0 lies on the
	// second tab's first column.
	EXPECT_EQ(x0 + w0, x1);
	// The line across the top, the strip's background past the tabs.
	EXPECT_EQ(RGB(0, 0, 0), at(1, 0));
	EXPECT_EQ(RGB(0, 0, 0), at(width - 1, 0));
	EXPECT_EQ(background, at(width - 2, 10));
	EXPECT_EQ(background, at(2, 10));
	// The selected first tab: face, white left edge, black bottom and
	// right edges; the caption's left margin is plain face.
	EXPECT_EQ(face, at(x0 + 2, 10));
	EXPECT_EQ(face, at(x0 + 20, 2));
	EXPECT_EQ(RGB(255, 255, 255), at(x0, 10));
	EXPECT_EQ(RGB(0, 0, 0), at(x0 + 10, 19));
	EXPECT_EQ(RGB(0, 0, 0), at(x0 + w0, 10));
	// The others: background with a grey separator at their right end.
	EXPECT_EQ(background, at(x1 + 2, 10));
	EXPECT_EQ(grey, at(x1 + w1 - 1, 10));
	EXPECT_EQ(background, at(x1 + w1 - 1, 1));

	// Selecting the second tab: no separator at the first tab's end.
	SendMessageW(tabs, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x1 + 5, 10));
	// The lambda holds pixels by reference, so it reads the new picture from here on.
	pixels = tabs.PaintToPixels(width, 21);
	EXPECT_EQ(background, at(x0 + 2, 10));
	// Only the separator's grey is ruled out; which other colour the pixel has is left open.
	EXPECT_NE(grey, at(x0 + w0 - 1, 10));
	EXPECT_EQ(face, at(x1 + 2, 10));
}
