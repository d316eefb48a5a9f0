/*
 * Checks three debugger child windows, the call stack, the function list and the OS event list,
 * each created in a bare MDI frame without the emulator's main window. A small guest supplies
 * program bytes, hand-set registers and stack words, so the expected rows can be worked out from
 * the addresses. The tests change that guest, raise a signal or send the messages a click would
 * cause, then read the rows back. A signal raised on another thread shows only after the message
 * queue is pumped; on the window's own thread it acts at once. Prompts are answered from a script
 * queued beforehand.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "SymbolElf.h"
#include "framework/ELF.h"
#include "framework/win32/MDIFrame.h"
#include "framework/win32/ScriptedUserInteraction.h"
#include "g_callStackProgram.h"
#include "mips/MIPSAnalysis.h"
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"
#include "ps2/VirtualMachine.h"
#include "tests/framework/win32/TestWindow.h"
#include "ui_win32/debugger/CallStackWnd.h"
#include "ui_win32/debugger/FunctionsView.h"
#include "ui_win32/debugger/OsEventViewWnd.h"

using Framework::Win32::CListView;
using Framework::Win32::CMDIFrame;
using Framework::Win32::CScriptedUserInteraction;

namespace
{
	// Gives the windows under test a real MDI client to live in. The frame window has to exist
	// before CreateClient can put the client inside it. The tests declare their windows after the
	// frame, so the windows are destroyed before it.
	class CTestFrame : public CMDIFrame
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

	// Reports PAUSED whatever is asked of it, so a window may read the guest's registers at any
	// moment. It raises no signal by itself: the tests call the inherited OnMachineStateChange and
	// OnRunningStateChange.
	class CPausedMachine : public CVirtualMachine
	{
	public:
		STATUS GetStatus() const override
		{
			return PAUSED;
		}
		void Pause() override {}
		void Resume() override {}
	};

	// programs/CallStack.s at 0x1000 (main 0x1000, outer 0x1020, leaf
	// 0x1040), with main's and outer's frames below 0x8000 holding the
	// return addresses 0x2008 (main's caller) and 0x1010 (into main).
	class CGuest
	{
	public:
		CGuest()
		    : memory(0x10000)
		{
			std::memcpy(memory.data() + g_callStackProgram_ADDRESS, g_callStackProgram, sizeof(g_callStackProgram));
			// The instruction map and the read map cover 0 to 0xFFFF with the same bytes, so the
			// analysis and the stack walk both see what is written to the vector. The maps are
			// given the vector's own storage, which therefore must not be resized afterwards.
			for(auto map : {CMemoryMap::MAP_INSTRUCTION, CMemoryMap::MAP_READ})
			{
				cpu.memoryMap->InsertMemoryRegion(map, 0, 0xFFFF, memory.data(), 0);
			}
			// Whatever the analysis prints is captured and thrown away. Google Test allows one
			// stdout capture at a time, so a guest must not be built while a test is capturing.
			testing::internal::CaptureStdout();
			cpu.analysis->Analyse(0x1000, 0x1000 + sizeof(g_callStackProgram));
			testing::internal::GetCapturedStdout();
			SetWord(0x7FF0, 0x2008);
			SetWord(0x7FD0, 0x1010);
		}

		// Copies four bytes without a range check, so the address may be at most 0xFFFC. Nothing
		// is signalled: a window that already exists keeps its old rows until a test raises a
		// machine signal.
		void SetWord(uint32_t address, uint32_t value)
		{
			std::memcpy(memory.data() + address, &value, 4);
		}

		// In the MIPS calling convention register 29 is the stack pointer and register 31 the
		// return address.
		void SetRegisters(uint32_t pc, uint32_t sp, uint32_t ra)
		{
			cpu.state.pc = pc;
			cpu.state.gpr[29].w[0] = sp;
			cpu.state.gpr[31].w[0] = ra;
		}

		CMIPSCpu cpu;
		std::vector<uint8_t> memory;
	};

	// Reads the cells in display order, so comparing the result with an expected table checks the
	// sorting as well as the texts. An empty list gives an empty vector.
	std::vector<std::vector<std::wstring>> GetRows(const CListView& list, int columns)
	{
		std::vector<std::vector<std::wstring>> rows;
		for(int row = 0; row < list.GetItemCount(); row++)
		{
			std::vector<std::wstring> cells;
			for(int column = 0; column < columns; column++)
			{
				cells.push_back(list.GetItemText(row, column));
			}
			rows.push_back(cells);
		}
		return rows;
	}

	// What a double-click on the row does: the row becomes the selection
	// mark and the list tells its parent.
	void DoubleClickRow(HWND parent, CListView& list, int row)
	{
		// The selection, the selection mark and iItem all name the same row, so the outcome does
		// not depend on which of them the window reads. SendMessageW returns once the parent has
		// handled the notification, so callers can check the result at once.
		list.SetSelection(row);
		SendMessageW(list.m_hWnd, LVM_SETSELECTIONMARK, 0, row);
		NMITEMACTIVATE activate = {};
		activate.hdr.hwndFrom = list.m_hWnd;
		activate.hdr.idFrom = GetDlgCtrlID(list.m_hWnd);
		activate.hdr.code = NM_DBLCLK;
		activate.iItem = row;
		SendMessageW(parent, WM_NOTIFY, activate.hdr.idFrom, reinterpret_cast<LPARAM>(&activate));
	}

	// Sends the parent what a button press would cause: the control's id in the low word,
	// BN_CLICKED in the high word and the button's handle as lparam. The button itself is not
	// asked, so this works on a disabled one too. The command is finished on return, so scripted
	// answers have to be queued before the call.
	void Click(HWND parent, HWND button)
	{
		SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
		             reinterpret_cast<LPARAM>(button));
	}

	class CallStackWndTest : public testing::Test
	{
	protected:
		// Each test's window is a local of the test body, so it is destroyed first, while the
		// guest, the machine and the frame it was given still exist.
		CTestFrame frame;
		CPausedMachine machine;
		CGuest guest;
	};
}

TEST_F(CallStackWndTest, UnavailableRowAndItsDoubleClick)
{
	// No known routine contains 0x3000, so the walk has nothing to start from and one message row
	// takes the place of the frames. The constructor fills the list, which is why the registers
	// are set before the window is made.
	guest.SetRegisters(0x3000, 0x8000, 0x1030);
	CCallStackWnd window(*frame.GetClient(), machine, &guest.cpu);
	EXPECT_EQ(L"Call Stack", window.GetText());
	wchar_t className[32] = {};
	GetClassNameW(window, className, 32);
	EXPECT_STREQ(L"CallStackWnd", className);
	EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_MDICHILD);

	const auto rows = GetRows(window.GetList(), 2);
	ASSERT_EQ(1u, rows.size());
	EXPECT_EQ(L"Call stack unavailable at this state.", rows[0][0]);
	EXPECT_EQ(L"", rows[0][1]);
	// The message row carries 1 as its item data, which cannot be an instruction's address since
	// those are multiples of 4. A double-click on it must raise nothing.
	EXPECT_EQ(1, window.GetList().GetItemData(0));

	int raised = 0;
	window.OnFunctionDblClick.connect([&](uint32_t) { raised++; });
	DoubleClickRow(window, window.GetList(), 0);
	EXPECT_EQ(0, raised);
}

TEST_F(CallStackWndTest, FramesOfALeafAndTheirDoubleClick)
{
	guest.cpu.functions.InsertTag(0x1020, "outer");
	// Stopped inside leaf, three frames deep. The second column is the return address less 4:
	// leaf's comes from ra, 0x1030, and shows as 0x102C; outer's, 0x1010 saved at 0x7FD0, shows as
	// 0x100C; main's, 0x2008 saved at 0x7FF0, shows as 0x2004. The tag goes in before the window
	// is made, so that the first fill has the name.
	guest.SetRegisters(0x104C, 0x7FA0, 0x1030);
	CCallStackWnd window(*frame.GetClient(), machine, &guest.cpu);

	const std::vector<std::vector<std::wstring>> expected = {
	    {L"0x00001040", L"0x0000102C"},
	    {L"0x00001020 (outer)", L"0x0000100C"},
	    {L"0x00001000", L"0x00002004"},
	};
	EXPECT_EQ(expected, GetRows(window.GetList(), 2));

	std::vector<uint32_t> addresses;
	window.OnFunctionDblClick.connect([&](uint32_t address) { addresses.push_back(address); });
	// Both clicks must report the start of the routine in the first column, not the call address
	// in the second.
	DoubleClickRow(window, window.GetList(), 1);
	DoubleClickRow(window, window.GetList(), 2);
	EXPECT_EQ((std::vector<uint32_t>{0x1020, 0x1000}), addresses);

	// The two columns share the list's width.
	const int width = window.GetList().GetClientRect().Width();
	EXPECT_EQ(width / 2, SendMessageW(window.GetList().m_hWnd, LVM_GETCOLUMNWIDTH, 0, 0));
	EXPECT_EQ(width / 2, SendMessageW(window.GetList().m_hWnd, LVM_GETCOLUMNWIDTH, 1, 0));
}

TEST_F(CallStackWndTest, MachineSignalsFromAnotherThreadUpdateOnTheWindowsThread)
{
	guest.SetRegisters(0x3000, 0x8000, 0x1030);
	CCallStackWnd window(*frame.GetClient(), machine, &guest.cpu);
	// Empties the queue of whatever creating the window left there, so that the later pump is what
	// brings the update.
	TestSupport::PumpMessages();
	ASSERT_EQ(1, window.GetList().GetItemCount());

	// A finished step raises both signals on the emulation thread: the list
	// is left alone there and rebuilt once the window's thread gets to it.
	guest.SetRegisters(0x1030, 0x7FB0, 0x1030);
	// The new registers are set before the thread starts, so it never races with this one. The
	// join runs without pumping: a handler that sent a message to the window and waited for the
	// answer would hang here, so it has to post its update and return.
	std::thread emulation(
	    [&]()
	    {
		    machine.OnMachineStateChange();
		    machine.OnRunningStateChange();
	    });
	emulation.join();
	EXPECT_EQ(L"Call stack unavailable at this state.", window.GetList().GetItemText(0, 0));
	TestSupport::PumpMessages();
	// This is outer after leaf has returned. The ra register still holds 0x1030, which points into
	// outer itself, so outer's return address has to come from the stack: 0x1010 at 0x7FD0, shown
	// as 0x100C.
	const std::vector<std::vector<std::wstring>> expected = {
	    {L"0x00001020", L"0x0000100C"},
	    {L"0x00001000", L"0x00002004"},
	};
	EXPECT_EQ(expected, GetRows(window.GetList(), 2));

	// On the window's own thread the list follows at once.
	guest.SetRegisters(0x1000, 0x8000, 0x2008);
	machine.OnMachineStateChange();
	// At main's first instruction no frame has been made yet, so the return address is the one in
	// ra: 0x2008 less 4 is 0x2004.
	EXPECT_EQ((std::vector<std::vector<std::wstring>>{{L"0x00001000", L"0x00002004"}}), GetRows(window.GetList(), 2));
}

TEST_F(CallStackWndTest, GarbageStackListsAtMostTheCap)
{
	// A frameless routine whose saved return address leads back into itself.
	guest.cpu.analysis->InsertSubroutine(0x4000, 0x4010, 0x4000, 0x4008, 0, 0);
	// The walk starts at 0x4004, reads 0x4008 at the stack pointer, lands in the same routine with
	// the pointer still at 0x7000 and reads 0x4008 again, without end. The cap of 256 rows stops
	// it, so the last row is 255, and it shows 0x4008 less 4.
	guest.SetWord(0x7000, 0x4008);
	guest.SetRegisters(0x4004, 0x7000, 0x4008);
	CCallStackWnd window(*frame.GetClient(), machine, &guest.cpu);
	ASSERT_EQ(256, window.GetList().GetItemCount());
	EXPECT_EQ(L"0x00004000", window.GetList().GetItemText(255, 0));
	EXPECT_EQ(L"0x00004004", window.GetList().GetItemText(255, 1));
}

TEST_F(CallStackWndTest, CloseBoxHides)
{
	guest.SetRegisters(0x3000, 0x8000, 0x1030);
	CCallStackWnd window(*frame.GetClient(), machine, &guest.cpu);
	window.Show(SW_SHOW);
	// SC_CLOSE is the command the close box gives. By default it would end in the window's
	// destruction; this window has to survive, hidden, so that it can be shown again.
	SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
	EXPECT_TRUE(IsWindow(window));
	EXPECT_FALSE(IsWindowVisible(window));
}

TEST_F(CallStackWndTest, NoSignalAfterDestruction)
{
	guest.SetRegisters(0x3000, 0x8000, 0x1030);
	{
		// The window lives for this block only. Its destructor has to disconnect both handlers, or
		// a later signal would call into a destroyed object.
		CCallStackWnd window(*frame.GetClient(), machine, &guest.cpu);
	}
	EXPECT_TRUE(machine.OnMachineStateChange.empty());
	EXPECT_TRUE(machine.OnRunningStateChange.empty());
}

namespace
{
	// The view is made without a context, so each test decides when to call SetContext and what
	// the guest holds by then. The view is declared after the objects it works with and is
	// therefore destroyed before them, while the guest and the frame still exist.
	class FunctionsViewTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			view = std::make_unique<CFunctionsView>(*frame.GetClient());
			view->OnFunctionsStateChange.connect([this]() { stateChanges++; });
		}

		CListView& List()
		{
			return view->GetList();
		}

		CTestFrame frame;
		CGuest guest;
		// Nothing hands this object to the view, yet the view's prompts and message boxes end up
		// in it. Answers are used up in the order they were queued, and each box shown is recorded
		// for the checks.
		CScriptedUserInteraction user;
		std::unique_ptr<CFunctionsView> view;
		int stateChanges = 0;
	};
}

TEST_F(FunctionsViewTest, Window)
{
	EXPECT_EQ(L"Functions", view->GetText());
	wchar_t className[32] = {};
	GetClassNameW(*view, className, 32);
	EXPECT_STREQ(L"FunctionsView", className);
	const auto rect = view->GetWindowRect();
	EXPECT_EQ(469, rect.Width());
	EXPECT_EQ(612, rect.Height());
	EXPECT_EQ(L"New...", view->GetNewButton().GetText());
	EXPECT_EQ(L"Rename...", view->GetRenameButton().GetText());
	EXPECT_EQ(L"Delete", view->GetDeleteButton().GetText());
	EXPECT_EQ(L"Load ELF symbols", view->GetLoadElfSymbolsButton().GetText());
	EXPECT_FALSE(IsWindowEnabled(view->GetLoadElfSymbolsButton()));
	const auto button = view->GetNewButton().GetWindowRect();
	EXPECT_EQ(100, button.Width());
	EXPECT_EQ(23, button.Height());
	// The layout fills the client area less 10 pixels on every side, the
	// buttons in a row at the bottom right.
	const auto client = view->GetClientRect();
	RECT list = List().GetWindowRect();
	// GetWindowRect gives screen coordinates. The rectangle is mapped as two points into the
	// view's client area, so that it can be compared with the margins.
	MapWindowPoints(nullptr, *view, reinterpret_cast<POINT*>(&list), 2);
	EXPECT_EQ(10, list.left);
	EXPECT_EQ(10, list.top);
	EXPECT_EQ(client.Width() - 10, list.right);
	RECT load = view->GetLoadElfSymbolsButton().GetWindowRect();
	MapWindowPoints(nullptr, *view, reinterpret_cast<POINT*>(&load), 2);
	EXPECT_EQ(client.Width() - 10, load.right);
	EXPECT_EQ(client.Height() - 10, load.bottom);
	EXPECT_EQ(load.top - 5, list.bottom);
	const int width = List().GetClientRect().Width();
	// The multiplication comes before the integer division, and the rounding has to match the
	// view's: a width of 440 gives columns of 293 and 146, one pixel short of the whole.
	EXPECT_EQ(width * 2 / 3, SendMessageW(List().m_hWnd, LVM_GETCOLUMNWIDTH, 0, 0));
	EXPECT_EQ(width / 3, SendMessageW(List().m_hWnd, LVM_GETCOLUMNWIDTH, 1, 0));
	const DWORD style = GetWindowLongW(List().m_hWnd, GWL_STYLE);
	EXPECT_TRUE(style & LVS_SORTASCENDING);
	EXPECT_TRUE(style & LVS_SINGLESEL);
	EXPECT_TRUE(style & LVS_SHOWSELALWAYS);
}

TEST_F(FunctionsViewTest, CommandsWithoutContextDoNothing)
{
	// SetContext has not been called, so there is no tag list to change. The three commands must
	// give up before they ask anything, which is why no answers are queued.
	Click(*view, view->GetNewButton());
	view->RenameFunction();
	view->DeleteFunction();
	EXPECT_TRUE(user.GetInputBoxes().empty());
	EXPECT_TRUE(user.GetMessageBoxes().empty());
	EXPECT_EQ(0, stateChanges);
}

TEST_F(FunctionsViewTest, NewRefusesBadAddresses)
{
	view->SetContext(&guest.cpu, nullptr);
	// The first address is hexadecimal but leaves 2 when divided by 4, the second has letters that
	// are no hexadecimal digits, and the third is empty. The name is asked before the address, so
	// each round uses two answers: three rounds make six prompts and three error boxes.
	for(const wchar_t* address : {L"00100002", L"10zz", L""})
	{
		user.AnswerInputBox(std::wstring(L"func"));
		user.AnswerInputBox(std::wstring(address));
		Click(*view, view->GetNewButton());
	}
	ASSERT_EQ(3u, user.GetMessageBoxes().size());
	for(const auto& box : user.GetMessageBoxes())
	{
		EXPECT_EQ(L"Invalid address.", box.text);
		EXPECT_FALSE(box.caption.has_value());
		EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), box.type);
	}
	EXPECT_EQ(0u, guest.cpu.functions.GetTagCount());
	EXPECT_EQ(0, List().GetItemCount());
	EXPECT_EQ(0, stateChanges);

	ASSERT_EQ(6u, user.GetInputBoxes().size());
	EXPECT_EQ(L"New Function", user.GetInputBoxes()[0].title);
	EXPECT_EQ(L"New Function Name:", user.GetInputBoxes()[0].prompt);
	EXPECT_EQ(L"", user.GetInputBoxes()[0].initialText);
	EXPECT_EQ(L"New Function", user.GetInputBoxes()[1].title);
	EXPECT_EQ(L"New Function Address:", user.GetInputBoxes()[1].prompt);
	EXPECT_EQ(L"00000000", user.GetInputBoxes()[1].initialText);
}

TEST_F(FunctionsViewTest, NewRenameDelete)
{
	view->SetContext(&guest.cpu, nullptr);
	user.AnswerInputBox(std::wstring(L"zeta"));
	user.AnswerInputBox(std::wstring(L"00100000"));
	Click(*view, view->GetNewButton());
	// A name of 300 letters is cut to 255 when it is stored.
	user.AnswerInputBox(std::wstring(300, L'a'));
	user.AnswerInputBox(std::wstring(L"00100010"));
	Click(*view, view->GetNewButton());
	// Cancelled at the second prompt: nothing.
	user.AnswerInputBox(std::wstring(L"never"));
	// Without an address the name already typed is dropped too, and the signal count stays at 2,
	// one for each function made.
	user.AnswerInputBox(std::nullopt);
	Click(*view, view->GetNewButton());

	EXPECT_EQ(2, stateChanges);
	EXPECT_STREQ("zeta", guest.cpu.functions.Find(0x00100000));
	EXPECT_EQ(std::string(255, 'a'), guest.cpu.functions.Find(0x00100010));
	// Sorted by name.
	const std::vector<std::vector<std::wstring>> expected = {
	    {std::wstring(255, L'a'), L"0x00100010"},
	    {L"zeta", L"0x00100000"},
	};
	EXPECT_EQ(expected, GetRows(List(), 2));

	// Row 1 is zeta, since the a's sort before it. A rename keeps the address and raises the
	// signal once, which makes 3.
	List().SetSelection(1);
	user.AnswerInputBox(std::wstring(L"beta"));
	Click(*view, view->GetRenameButton());
	EXPECT_EQ(L"Rename Function", user.GetInputBoxes().back().title);
	EXPECT_EQ(L"New Function Name:", user.GetInputBoxes().back().prompt);
	EXPECT_EQ(L"zeta", user.GetInputBoxes().back().initialText);
	EXPECT_STREQ("beta", guest.cpu.functions.Find(0x00100000));
	EXPECT_EQ(3, stateChanges);

	// "beta" sorts after the a's; No keeps it, Yes removes it.
	ASSERT_EQ(L"beta", List().GetItemText(1, 0));
	List().SetSelection(1);
	// Declining leaves the tag alone and raises nothing. Accepting removes it and raises the
	// signal, so the two rounds together take the count from 3 to 4.
	user.AnswerMessageBox(IDNO);
	Click(*view, view->GetDeleteButton());
	EXPECT_STREQ("beta", guest.cpu.functions.Find(0x00100000));
	List().SetSelection(1);
	user.AnswerMessageBox(IDYES);
	Click(*view, view->GetDeleteButton());
	EXPECT_EQ(nullptr, guest.cpu.functions.Find(0x00100000));
	ASSERT_EQ(2u, user.GetMessageBoxes().size());
	EXPECT_EQ(L"Delete this function?", user.GetMessageBoxes()[1].text);
	EXPECT_FALSE(user.GetMessageBoxes()[1].caption.has_value());
	EXPECT_EQ(static_cast<UINT>(MB_ICONQUESTION | MB_YESNO), user.GetMessageBoxes()[1].type);
	EXPECT_EQ(4, stateChanges);
	EXPECT_EQ(1, List().GetItemCount());

	// Renaming to nothing removes the name.
	List().SetSelection(0);
	EXPECT_EQ(L"0x00100010", List().GetItemText(0, 1));
	// An empty answer is not a cancelled prompt, which would be nullopt: it is accepted as the new
	// name, and the tag goes.
	user.AnswerInputBox(std::wstring());
	Click(*view, view->GetRenameButton());
	EXPECT_EQ(0u, guest.cpu.functions.GetTagCount());
	EXPECT_EQ(0, List().GetItemCount());
}

TEST_F(FunctionsViewTest, DoubleClickAndTagChanges)
{
	view->SetContext(&guest.cpu, nullptr);
	guest.cpu.functions.InsertTag(0x1040, "leaf");
	guest.cpu.functions.InsertTag(0x1000, "main");
	// InsertTag changes the tags without raising OnTagListChange, so the view does not know of
	// them yet.
	EXPECT_EQ(0, List().GetItemCount());
	// Whoever changes the tags raises the signal; the list follows.
	guest.cpu.functions.OnTagListChange();
	ASSERT_EQ(2, List().GetItemCount());

	std::vector<uint32_t> addresses;
	view->OnFunctionDblClick.connect([&](uint32_t address) { addresses.push_back(address); });
	// Sorted by name, leaf is row 0 and main is row 1, so the click must report 0x1000.
	DoubleClickRow(*view, List(), 1);
	EXPECT_EQ((std::vector<uint32_t>{0x1000}), addresses);

	// A change on another thread reaches the list through its thread.
	guest.cpu.functions.InsertTag(0x1020, "outer");
	std::thread other([&]() { guest.cpu.functions.OnTagListChange(); });
	// The other thread has finished before the list is looked at. The count of 2 therefore shows
	// that the update is waiting in this thread's queue and was not made from the other thread.
	other.join();
	EXPECT_EQ(2, List().GetItemCount());
	TestSupport::PumpMessages();
	EXPECT_EQ(3, List().GetItemCount());

	// Another context drops the old one's signal.
	CGuest second;
	view->SetContext(&second.cpu, nullptr);
	EXPECT_EQ(0, List().GetItemCount());
	guest.cpu.functions.OnTagListChange();
	EXPECT_EQ(0, List().GetItemCount());
}

namespace
{
	// What the function list tells its list view about groups. Wine's list
	// view keeps no groups (it answers 0 and forgets them), so the messages
	// are recorded on their way in instead of read back.
	struct GROUPSPY
	{
		// The group messages by kind, in order of arrival, so that a test can check their sequence
		// too.
		std::vector<std::string> calls;
		std::vector<std::pair<std::wstring, int>> groups;
		// The group each row was inserted into, or -1 for a row inserted without LVIF_GROUPID. The
		// row's text is the key, so the functions of a test need distinct names.
		std::map<std::wstring, int> itemGroups;
		WNDPROC previous = nullptr;
	};
	// A window procedure is given no pointer of the test's own, so the record has to be a global.
	// The test resets it before it puts the spy in.
	GROUPSPY g_groupSpy;

	LRESULT CALLBACK GroupSpyProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
	{
		switch(message)
		{
		case LVM_ENABLEGROUPVIEW:
			g_groupSpy.calls.push_back(wparam ? "enable" : "disable");
			break;
		case LVM_REMOVEALLGROUPS:
			g_groupSpy.calls.push_back("remove");
			break;
		case LVM_INSERTGROUP:
		{
			auto group = reinterpret_cast<const LVGROUP*>(lparam);
			g_groupSpy.calls.push_back("group");
			g_groupSpy.groups.emplace_back(group->pszHeader, group->iGroupId);
			break;
		}
		case LVM_INSERTITEMW:
		{
			auto item = reinterpret_cast<const LVITEMW*>(lparam);
			g_groupSpy.itemGroups[item->pszText] = (item->mask & LVIF_GROUPID) ? item->iGroupId : -1;
			break;
		}
		}
		// Messages are passed on whether recorded or not, so the list keeps working and its rows
		// can still be counted.
		return CallWindowProcW(g_groupSpy.previous, window, message, wparam, lparam);
	}
}

TEST_F(FunctionsViewTest, ModuleGroups)
{
	guest.cpu.functions.InsertTag(0x1000, "inFirst");
	guest.cpu.functions.InsertTag(0x1FFC, "lastOfFirst");
	guest.cpu.functions.InsertTag(0x2000, "inSecond");
	guest.cpu.functions.InsertTag(0x8000, "outside");
	// A module's range leaves out its end: 0x1FFC still belongs to sysmem, while 0x2000 already
	// belongs to loadcore. 0x8000 lies in neither and goes to Global. A module's group id is its
	// begin address; Global has 1.
	MipsModuleList modules = {{"sysmem", 0x1000, 0x2000}, {"loadcore", 0x2000, 0x3000}};
	int fetched = 0;
	g_groupSpy = GROUPSPY();
	// The spy goes in before SetContext, or the first fill would pass unrecorded. The old
	// procedure is stored only after the switch, which works because this is the window's own
	// thread and no message is handled in between.
	g_groupSpy.previous = reinterpret_cast<WNDPROC>(
	    SetWindowLongPtrW(List().m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&GroupSpyProc)));
	view->SetContext(&guest.cpu,
	                 [&]()
	                 {
		                 // The view gets the test's list as it is at the time of the call, so
		                 // clearing modules later changes what the next Refresh sees. The counter
		                 // shows one call for each fill.
		                 fetched++;
		                 return modules;
	                 });
	EXPECT_EQ(1, fetched);
	EXPECT_EQ((std::vector<std::string>{"remove", "enable", "group", "group", "group"}), g_groupSpy.calls);
	const std::vector<std::pair<std::wstring, int>> expectedGroups = {
	    {L"Global", 1}, {L"sysmem", 0x1000}, {L"loadcore", 0x2000}};
	EXPECT_EQ(expectedGroups, g_groupSpy.groups);
	const std::map<std::wstring, int> expectedItems = {
	    {L"inFirst", 0x1000}, {L"lastOfFirst", 0x1000}, {L"inSecond", 0x2000}, {L"outside", 1}};
	EXPECT_EQ(expectedItems, g_groupSpy.itemGroups);
	EXPECT_EQ(4, List().GetItemCount());

	// Without modules the list turns its groups off and files no row in one.
	modules.clear();
	g_groupSpy.calls.clear();
	g_groupSpy.itemGroups.clear();
	view->Refresh();
	// The list gets its own procedure back before the checks, so the spy is out of the way when
	// the fixture is torn down.
	SetWindowLongPtrW(List().m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_groupSpy.previous));
	EXPECT_EQ(2, fetched);
	EXPECT_EQ((std::vector<std::string>{"disable"}), g_groupSpy.calls);
	const std::map<std::wstring, int> ungrouped = {
	    {L"inFirst", -1}, {L"lastOfFirst", -1}, {L"inSecond", -1}, {L"outside", -1}};
	EXPECT_EQ(ungrouped, g_groupSpy.itemGroups);
	EXPECT_EQ(4, List().GetItemCount());
}

TEST_F(FunctionsViewTest, LoadElfSymbols)
{
	// The last number is the ELF symbol's info byte, with the type in its low four bits: 2 is a
	// function and 1 a data object. So 0x12 and 0x22, a global and a weak function, are taken, and
	// table with 0x11 is left out.
	CSymbolElf file({
	    {"alpha", 0x00100000, 0x12},
	    {"table", 0x00100100, 0x11},
	    {"beta", 0x00100010, 0x12},
	    {"gamma", 0x00100010, 0x22},
	});
	CELF elf(file.GetImage().data(), static_cast<uint32_t>(file.GetImage().size()));
	view->SetContext(&guest.cpu, nullptr);
	view->SetELF(&elf);
	EXPECT_TRUE(IsWindowEnabled(view->GetLoadElfSymbolsButton()));

	testing::internal::CaptureStdout();
	Click(*view, view->GetLoadElfSymbolsButton());
	fflush(stdout);
	EXPECT_EQ("FunctionsView: Symbolic information found and loaded.\r\n", testing::internal::GetCapturedStdout());
	// Several tags went in, yet the signal is raised once for the whole load.
	EXPECT_EQ(1, stateChanges);
	// Functions only; of two at one address the later wins.
	EXPECT_EQ(2u, guest.cpu.functions.GetTagCount());
	EXPECT_STREQ("alpha", guest.cpu.functions.Find(0x00100000));
	EXPECT_STREQ("gamma", guest.cpu.functions.Find(0x00100010));
	const std::vector<std::vector<std::wstring>> expected = {
	    {L"alpha", L"0x00100000"},
	    {L"gamma", L"0x00100010"},
	};
	EXPECT_EQ(expected, GetRows(List(), 2));

	view->SetELF(nullptr);
	EXPECT_FALSE(IsWindowEnabled(view->GetLoadElfSymbolsButton()));
}

TEST_F(FunctionsViewTest, LoadElfSymbolsWithoutSymbolTable)
{
	// The second argument leaves the symbol table out of the image. The load then ends without the
	// message, the tags and the signal that a table with functions brings.
	CSymbolElf file({{"alpha", 0x00100000, 0x12}}, false);
	CELF elf(file.GetImage().data(), static_cast<uint32_t>(file.GetImage().size()));
	view->SetContext(&guest.cpu, nullptr);
	view->SetELF(&elf);
	testing::internal::CaptureStdout();
	view->LoadElfSymbols();
	fflush(stdout);
	EXPECT_EQ("", testing::internal::GetCapturedStdout());
	EXPECT_EQ(0u, guest.cpu.functions.GetTagCount());
	EXPECT_EQ(0, stateChanges);
}

TEST(OsEventViewWndTest, EmptyListToolBarAndRefresh)
{
	CTestFrame frame;
	COsEventViewWnd window(*frame.GetClient());
	EXPECT_EQ(L"OS Events", window.GetText());
	wchar_t className[32] = {};
	GetClassNameW(window, className, 32);
	EXPECT_STREQ(L"OsEventViewWnd", className);
	EXPECT_EQ(0, window.GetList().GetItemCount());
	// With LVS_OWNERDATA the control keeps no row texts of its own but asks its parent for them,
	// so its row count has to agree with the window's events.
	EXPECT_TRUE(GetWindowLongW(window.GetList().m_hWnd, GWL_STYLE) & LVS_OWNERDATA);

	HWND toolBar = window.GetToolBar().m_hWnd;
	ASSERT_EQ(1, SendMessageW(toolBar, TB_BUTTONCOUNT, 0, 0));
	TBBUTTON button = {};
	ASSERT_TRUE(SendMessageW(toolBar, TB_GETBUTTON, 0, reinterpret_cast<LPARAM>(&button)));
	EXPECT_EQ(57007, button.idCommand);
	EXPECT_EQ(3, button.iBitmap);

	NMTTDISPINFOW tip = {};
	tip.hdr.hwndFrom = toolBar;
	tip.hdr.idFrom = 57007;
	tip.hdr.code = TTN_GETDISPINFOW;
	// This is how a tooltip asks for its text: the window puts the pointer into the structure
	// while the message is being handled.
	SendMessageW(window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&tip));
	ASSERT_NE(nullptr, tip.lpszText);
	EXPECT_STREQ(L"Refresh", tip.lpszText);

	// The list lies under the tool bar.
	const auto list = window.GetList().GetWindowRect();
	EXPECT_GE(list.Top(), window.GetToolBar().GetWindowRect().Bottom());

	int raised = 0;
	window.OnEventDblClick.connect([&](uint32_t) { raised++; });
	NMITEMACTIVATE activate = {};
	activate.hdr.hwndFrom = window.GetList().m_hWnd;
	activate.hdr.code = NM_DBLCLK;
	// The zeroed structure names row 0, but the list is empty, so the window must not look an
	// event up for it. The refresh command that follows has to cope with having no events as well.
	SendMessageW(window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&activate));
	SendMessageW(window, WM_COMMAND, 57007, 0);
	EXPECT_EQ(0, raised);
	EXPECT_TRUE(window.GetEvents().empty());
	EXPECT_EQ(0, window.GetList().GetItemCount());

	window.Show(SW_SHOW);
	SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
	EXPECT_TRUE(IsWindow(window));
	EXPECT_FALSE(IsWindowVisible(window));
}
