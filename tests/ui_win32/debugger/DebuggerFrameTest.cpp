/*
 * Runs the main window, the debugger and the machine together in one process, with a guest program
 * that counts in T0. Each test works in a temporary folder as its current directory, where the
 * relative names of settings, tags and saved states lead, while the configuration object is shared
 * by the whole process. Menu commands are sent to the debugger's window and are finished on
 * return; keys are posted and go through the main window's loop, where accelerators are
 * translated. The machine runs alongside, so the tests pump messages until it has stopped and its
 * signals are handled.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include "g_debuggerGuest.h"
#include "framework/win32/ScriptedUserInteraction.h"
#include "mips/MIPSCpuState.h"
#include "ps2/AppConfig.h"
#include "ps2/PS2VM.h"
#include "ps2/os/PS2OS.h"
#include "tests/TestSupport.h"
#include "tests/framework/win32/TestWindow.h"
#include "tests/ps2/MachineTestSupport.h"
#include "ui_win32/MainWindow.h"
#include "ui_win32/debugger/CallStackWnd.h"
#include "ui_win32/debugger/DebugView.h"
#include "ui_win32/debugger/Debugger.h"
#include "ui_win32/debugger/DisAsm.h"
#include "ui_win32/debugger/DisAsmWnd.h"
#include "ui_win32/debugger/ELFView.h"
#include "ui_win32/debugger/FunctionsView.h"
#include "ui_win32/debugger/OsEventViewWnd.h"
#include "ui_win32/debugger/MemoryViewMIPSWnd.h"
#include "ui_win32/debugger/RegViewWnd.h"
#include "ui_win32/resource.h"

using Framework::Win32::CScriptedUserInteraction;
using MachineTestSupport::CCurrentDirectory;

namespace
{
	// A relative name: it is found through the current directory, and the path of the tag file is
	// made from it as well.
	const char* const GUEST_NAME = "guest.elf";
	const unsigned int REG_T0 = 8;

	// A key as the message loop sees it, with the modifiers held down.
	struct KEY
	{
		WPARAM key;
		bool control;
		bool alt;
	};

	// The whole front end in this process, the guest counting in T0: the
	// debugger comes from the main window and is driven through its menu
	// commands and, for the keys, through the main window's own loop.
	class DebuggerFrameTest : public ::testing::Test
	{
	protected:
		// The directory is changed first, because the guest and the files written later are found
		// by relative names. The preference is declared as true and then set to false, and this
		// has to happen before Open creates the main window.
		void SetUp() override
		{
			m_currentDirectory = std::make_unique<CCurrentDirectory>(m_folder.Path());
			MachineTestSupport::WriteBytes(m_folder.Path() / GUEST_NAME, g_debuggerGuest, g_debuggerGuest_SIZE);
			// Nothing pauses the machine behind the test's back.
			auto& config = CAppConfig::GetInstance();
			config.DeclareBooleanPreference("ui.pausewhenfocuslost", true);
			config.FindBooleanPreference("ui.pausewhenfocuslost")->SetValue(false);
			Open();
		}

		// Closing comes first because it still writes the tag file by a relative name. The current
		// directory is then let go before m_folder is destroyed, since Windows does not remove a
		// directory that a process is working in.
		void TearDown() override
		{
			Close();
			m_currentDirectory.reset();
		}

		// Closes what is open first, so a test can call this again to get a second start in the
		// same folder. The machine is made before the window, which takes a reference to it. The
		// short pump lets the messages of the start-up settle.
		void Open()
		{
			Close();
			m_machine = std::make_unique<CPS2VM>();
			testing::internal::CaptureStdout();
			m_window = std::make_unique<CMainWindow>(*m_machine, GUEST_NAME);
			testing::internal::GetCapturedStdout();
			Pump(std::chrono::milliseconds(50));
		}

		// The window goes before the machine it refers to. Its handle may already be gone while
		// the object remains, hence the check before DestroyWindow. With nothing open this does
		// nothing, so Open and TearDown can call it at any time.
		void Close()
		{
			if(m_window)
			{
				if(m_window->IsWindow())
				{
					DestroyWindow(*m_window);
				}
				testing::internal::CaptureStdout();
				m_window.reset();
				testing::internal::GetCapturedStdout();
			}
			m_machine.reset();
		}

		CDebugger& Debugger()
		{
			return m_window->GetDebugger();
		}

		// Looks the view up afresh at each call. A reference kept across a view switch still names
		// the earlier view, which some tests rely on.
		CDebugView& CurrentView()
		{
			return *Debugger().GetView(Debugger().GetCurrentViewIndex());
		}

		// The high word is 0, as for a menu command. The command is finished on return, so answers
		// to its prompts must be queued before the call.
		void Command(unsigned int id)
		{
			SendMessageW(Debugger(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
		}

		void ShowDebugger()
		{
			SendMessageW(*m_window, WM_COMMAND, MAKEWPARAM(ID_MAIN_DEBUG_SHOW, 0), 0);
			Pump();
		}

		// Handles the waiting messages at least once, even with a duration of 0, when it neither
		// sleeps nor repeats. With a longer duration it looks again about every 5 ms, so that
		// signals posted by the machine meanwhile are handled too.
		static void Pump(std::chrono::milliseconds duration = std::chrono::milliseconds(0))
		{
			auto end = std::chrono::steady_clock::now() + duration;
			do
			{
				TestSupport::PumpMessages();
				if(duration.count() != 0)
				{
					std::this_thread::sleep_for(std::chrono::milliseconds(5));
				}
			} while(std::chrono::steady_clock::now() < end);
		}

		// Runs the main window's loop over the key presses, then leaves it.
		void PressKeys(const std::vector<KEY>& keys)
		{
			for(const auto& key : keys)
			{
				// Accelerators are matched against this thread's key state, in which 0x80 marks a
				// key as held down. Both modifiers are set explicitly for each key, so nothing is
				// left over from the one before.
				BYTE state[256] = {};
				GetKeyboardState(state);
				state[VK_CONTROL] = key.control ? 0x80 : 0;
				state[VK_MENU] = key.alt ? 0x80 : 0;
				SetKeyboardState(state);
				// With no focus in this thread the key goes to the debugger's frame.
				HWND target = GetFocus() ? GetFocus() : static_cast<HWND>(Debugger());
				// Alt turns a key into a system key, with the context bit set.
				const UINT message = key.alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
				// Bit 29 is the context bit, and the low word is the repeat count of 1.
				const LPARAM lparam = key.alt ? 0x20000001 : 1;
				PostMessageW(target, message, key.key, lparam);
				// The quit message is delivered only once the posted messages have been taken from
				// the queue. Loop therefore handles the key first and then returns, and a fresh
				// quit is needed for each key.
				PostQuitMessage(0);
				m_window->Loop();
				// Lets the modifiers go again, or later messages would be handled as if they were
				// still held.
				state[VK_CONTROL] = 0;
				state[VK_MENU] = 0;
				SetKeyboardState(state);
			}
		}

		void PressKey(WPARAM key, bool control = false, bool alt = false)
		{
			PressKeys({{key, control, alt}});
		}

		// The pump after the pause lets the windows handle the signals that the stop raised.
		void Pause()
		{
			m_machine->Pause();
			Pump();
		}

		// Until the machine stopped after a step (signals are answered here
		// meanwhile); false after 10 s.
		bool WaitUntilPaused()
		{
			// The last pump is for signals raised as the machine stopped, so the windows are up to
			// date when this returns. The status is read again at the end, which tells a stop from
			// a time-out.
			auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
			while(m_machine->GetStatus() != CVirtualMachine::PAUSED && std::chrono::steady_clock::now() < end)
			{
				Pump(std::chrono::milliseconds(5));
			}
			Pump(std::chrono::milliseconds(20));
			return m_machine->GetStatus() == CVirtualMachine::PAUSED;
		}

		// The guest has run its loop a while and stopped in it.
		void RunThenPause()
		{
			// A count of 1000 in T0 shows that the guest has reached its loop. After 10 seconds
			// the machine is paused whatever the count is.
			m_machine->Resume();
			auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
			while(EeT0() < 1000 && std::chrono::steady_clock::now() < end)
			{
				Pump(std::chrono::milliseconds(5));
			}
			Pause();
		}

		uint32_t EeT0()
		{
			return m_machine->GetEeContext().state.gpr[REG_T0].w[0];
		}

		uint32_t RamWord(uint32_t offset)
		{
			return MachineTestSupport::ReadWord(m_machine->GetRam(), offset);
		}

		// Gives the outer rectangle, borders included, in the client coordinates of the window's
		// parent. For a view's windows that is the MDI client, so the result compares directly
		// with the positions of a layout.
		RECT ClientRectOf(HWND window)
		{
			RECT rect = {};
			::GetWindowRect(window, &rect);
			MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
			return rect;
		}

		// The order, disassembly, registers, memory and call stack, is the one the tables of
		// expected rectangles and preference names use. Tests pick windows by index, so it must
		// not change.
		std::vector<HWND> ViewWindows(CDebugView& view)
		{
			return {*view.GetDisassemblyWindow(), *view.GetRegisterViewWindow(), *view.GetMemoryViewWindow(),
			        *view.GetCallStackWindow()};
		}

		// The answer is queued before the command, which asks and prints while it is being sent.
		std::string RunFindValue(const wchar_t* answer)
		{
			m_user.AnswerInputBox(std::wstring(answer));
			testing::internal::CaptureStdout();
			Command(ID_DEBUGGER_VM_FINDVALUE);
			return testing::internal::GetCapturedStdout();
		}

		// Declared first and so destroyed last, after the directory setting and the windows that
		// use files in it.
		TestSupport::CTempDirectory m_folder;
		std::unique_ptr<CCurrentDirectory> m_currentDirectory;
		CScriptedUserInteraction m_user;
		std::unique_ptr<CPS2VM> m_machine;
		std::unique_ptr<CMainWindow> m_window;
	};

	std::wstring MenuText(HMENU menu, UINT position)
	{
		// Holds up to 127 characters. A separator has no text and leaves the buffer empty.
		wchar_t text[128] = {};
		GetMenuStringW(menu, position, text, 128, MF_BYPOSITION);
		return text;
	}

	struct MENU_ITEM
	{
		// GetMenuItemID gives 0 for a separator and 0xFFFFFFFF for an entry that opens a submenu;
		// the table below uses both values.
		UINT id;
		const wchar_t* text;
	};
}

TEST_F(DebuggerFrameTest, ShowDebuggerBringsTheFrameMaximisedToTheFront)
{
	EXPECT_FALSE(IsWindowVisible(Debugger()));
	EXPECT_EQ(L"Tarvex! - Debugger - [ EmotionEngine ]", Debugger().GetText());
	ShowDebugger();
	EXPECT_TRUE(IsWindowVisible(Debugger()));
	EXPECT_TRUE(IsZoomed(Debugger()));
	EXPECT_EQ(static_cast<HWND>(Debugger()), GetActiveWindow());
	EXPECT_EQ(0, GetParent(Debugger()));
}

TEST_F(DebuggerFrameTest, AcceleratorsAreTheTwelveInOrder)
{
	HACCEL table = Debugger().GetAccelerators();
	ASSERT_NE(nullptr, table);
	// Without a buffer the call returns the number of entries, so a longer table would fail here
	// instead of being cut to 12.
	ASSERT_EQ(12, CopyAcceleratorTableW(table, nullptr, 0));
	ACCEL entries[12] = {};
	ASSERT_EQ(12, CopyAcceleratorTableW(table, entries, 12));
	const struct
	{
		BYTE flags;
		WORD key;
		WORD command;
	} expected[] = {
	    {FVIRTKEY, VK_F7, 40028},      {FVIRTKEY, VK_F8, 40029},          {FVIRTKEY | FCONTROL, 'F', 40022},
	    {FVIRTKEY, VK_F10, 40030},     {FVIRTKEY, VK_F5, 40027},          {FVIRTKEY | FCONTROL, 'A', 40068},
	    {FVIRTKEY | FALT, '1', 40101}, {FVIRTKEY | FALT, '2', 40141},     {FVIRTKEY | FALT, '3', 40102},
	    {FVIRTKEY | FALT, '4', 40152}, {FVIRTKEY | FCONTROL, 'C', 57345}, {FVIRTKEY | FCONTROL, 'T', 40139},
	};
	for(size_t i = 0; i < 12; i++)
	{
		SCOPED_TRACE(i);
		// The last entry carries the end mark.
		EXPECT_EQ(expected[i].flags, entries[i].fVirt & ~0x80);
		EXPECT_EQ(expected[i].key, entries[i].key);
		EXPECT_EQ(expected[i].command, entries[i].cmd);
	}
}

TEST_F(DebuggerFrameTest, MenuHoldsEveryCommandInResourceOrder)
{
	HMENU menu = GetMenu(Debugger());
	ASSERT_NE(nullptr, menu);
	const wchar_t* popups[] = {L"&Virtual Machine", L"&View", L"Logging", L"&Window"};
	ASSERT_EQ(4, GetMenuItemCount(menu));
	for(UINT i = 0; i < 4; i++)
	{
		EXPECT_EQ(popups[i], MenuText(menu, i));
	}
	const std::vector<std::vector<MENU_ITEM>> items = {
	    {{40027, L"Resume\tF5"},
	     {40028, L"&Save State\tF7"},
	     {40029, L"Load State\tF8"},
	     {40030, L"Step CPU 1\tF10"},
	     {40072, L"Dump Thread Schedule"},
	     {40119, L"Dump INTC Handlers"},
	     {40121, L"Dump DMAC Handlers"},
	     {40095, L"Find Value in Memory..."},
	     {40109, L"Assemble JAL..."},
	     {0xFFFFFFFF, L"Assemble && Start Test"}},
	    {{40012, L"&Disassembly"},
	     {40033, L"Memory"},
	     {40068, L"Call Stack\tCtrl+A"},
	     {40022, L"&Functions\tCtrl+F"},
	     {40010, L"&ELF File Information"},
	     {40133, L"OS Events"},
	     {40139, L"Test Engine Console\tCtrl+T"},
	     {0, L""},
	     {40101, L"EmotionEngine View"},
	     {40141, L"Vector Unit 0 View"},
	     {40102, L"Vector Unit 1 View"},
	     {40152, L"IOP View"}},
	    {{40031, L"GIF/GS Logging"},
	     {40054, L"DMAC Logging"},
	     {40074, L"IPU Logging"},
	     {40055, L"OS Logging"},
	     {40135, L"OS Recording"},
	     {40125, L"SIF Logging"},
	     {40127, L"IOP Logging"}},
	    {{40008, L"&Cascade"},
	     {40006, L"Tile &Horizontal"},
	     {40007, L"Tile &Vertical"},
	     {40097, L"Layout (1024x768)"},
	     {40070, L"Layout (1280x1024)"},
	     {40137, L"Layout (1600x1200)"}},
	};
	for(UINT popup = 0; popup < 4; popup++)
	{
		HMENU subMenu = GetSubMenu(menu, popup);
		ASSERT_EQ(static_cast<int>(items[popup].size()), GetMenuItemCount(subMenu)) << popup;
		for(UINT i = 0; i < items[popup].size(); i++)
		{
			SCOPED_TRACE(std::to_wstring(popup) + L"/" + std::to_wstring(i));
			EXPECT_EQ(items[popup][i].id, GetMenuItemID(subMenu, i));
			EXPECT_EQ(items[popup][i].text, MenuText(subMenu, i));
		}
	}
	// Entry 9 of the first menu is the one listed with 0xFFFFFFFF. It opens a submenu and has no
	// command id of its own, so it can be reached only by position.
	HMENU tests = GetSubMenu(GetSubMenu(menu, 0), 9);
	const MENU_ITEM testItems[] = {{40112, L"Shift Operations Test"},
	                               {40132, L"64-bit Shift Operations Test"},
	                               {40114, L"Split Load Operations Test"},
	                               {40116, L"64-bit Addition Operations Test"},
	                               {40123, L"SLT Operations Test"}};
	ASSERT_EQ(5, GetMenuItemCount(tests));
	for(UINT i = 0; i < 5; i++)
	{
		EXPECT_EQ(testItems[i].id, GetMenuItemID(tests, i));
		EXPECT_EQ(testItems[i].text, MenuText(tests, i));
	}
}

TEST_F(DebuggerFrameTest, AltKeysSwitchTheViewThroughTheMainLoop)
{
	ShowDebugger();
	ASSERT_EQ(static_cast<HWND>(Debugger()), GetActiveWindow());
	const struct
	{
		WPARAM key;
		int view;
		const wchar_t* title;
	} cases[] = {
	    {'3', CDebugger::VIEW_VU1, L"Tarvex! - Debugger - [ Vector Unit 1 ]"},
	    {'2', CDebugger::VIEW_VU0, L"Tarvex! - Debugger - [ Vector Unit 0 ]"},
	    {'4', CDebugger::VIEW_IOP, L"Tarvex! - Debugger - [ IO Processor ]"},
	    {'1', CDebugger::VIEW_EE, L"Tarvex! - Debugger - [ EmotionEngine ]"},
	};
	// The debugger starts on the EE view, and no case asks for the view already shown, so each key
	// press has to make a switch. The last one leads back to the EE.
	for(const auto& c : cases)
	{
		PressKey(c.key, false, true);
		EXPECT_EQ(c.view, Debugger().GetCurrentViewIndex());
		EXPECT_EQ(c.title, Debugger().GetText());
	}
	// Without Alt the digit is no command.
	PressKey('3');
	// With Alt held the same key would have shown the first vector unit, so staying on the EE
	// proves that the modifier counts.
	EXPECT_EQ(CDebugger::VIEW_EE, Debugger().GetCurrentViewIndex());
}

TEST_F(DebuggerFrameTest, F10WhileRunningBeepsAndStepsNothing)
{
	ShowDebugger();
	m_machine->Resume();
	Pump(std::chrono::milliseconds(20));
	PressKey(VK_F10);
	// 0xFFFFFFFF is the value that asks MessageBeep for the simple beep.
	EXPECT_EQ(std::vector<UINT>{0xFFFFFFFF}, m_user.GetBeeps());
	// A step would have left the machine paused.
	Pump(std::chrono::milliseconds(50));
	EXPECT_EQ(CVirtualMachine::RUNNING, m_machine->GetStatus());
}

TEST_F(DebuggerFrameTest, F10StepsTheViewsProcessorTheVu0ViewTheEe)
{
	ShowDebugger();
	RunThenPause();
	// The second round shows the VU0 view and still expects the EE's T0 to move: a step there runs
	// the main processor.
	for(WPARAM viewKey : {'1', '2'})
	{
		PressKey(viewKey, false, true);
		// Read while the machine is paused, so the step alone can account for the difference.
		const uint32_t before = EeT0();
		PressKey(VK_F10);
		ASSERT_TRUE(WaitUntilPaused());
		// One EE block: the guest's loop once.
		EXPECT_EQ(before + 1, EeT0()) << static_cast<char>(viewKey);
	}
	EXPECT_TRUE(m_user.GetBeeps().empty());
}

TEST_F(DebuggerFrameTest, SwitchingViewsHandsTheGeometryOverThroughTheSharedKeys)
{
	ShowDebugger();
	Command(ID_DEBUGGER_WINDOW_LAYOUT1024);
	CDebugView& ee = CurrentView();
	// Left, top, right and bottom in the order of ViewWindows. The four rectangles fill 1024 by
	// 700 without gaps: the left column is 700 wide and splits at 435, the right one is 324 wide
	// and splits at 572.
	const RECT expected[] = {{0, 0, 700, 435}, {700, 0, 1024, 572}, {0, 435, 700, 700}, {700, 572, 1024, 700}};
	auto eeWindows = ViewWindows(ee);
	for(size_t i = 0; i < 4; i++)
	{
		EXPECT_TRUE(IsWindowVisible(eeWindows[i]));
		RECT rect = ClientRectOf(eeWindows[i]);
		EXPECT_EQ(expected[i].left, rect.left) << i;
		EXPECT_EQ(expected[i].top, rect.top) << i;
		EXPECT_EQ(expected[i].right, rect.right) << i;
		EXPECT_EQ(expected[i].bottom, rect.bottom) << i;
	}
	Command(ID_DEBUGGER_VIEW_IOPVIEW);
	EXPECT_EQ(L"Tarvex! - Debugger - [ IO Processor ]", Debugger().GetText());
	// The EE's windows went to the keys, and are hidden.
	auto& config = CAppConfig::GetInstance();
	const char* keys[] = {"disasm", "regview", "memoryview", "callstack"};
	for(size_t i = 0; i < 4; i++)
	{
		// The names do not contain the view, which is how one view's geometry reaches the next.
		// Size is stored instead of the far corner: the register window, from 700, 0 to 1024, 572,
		// gives posx 700, posy 0, sizex 324 and sizey 572.
		const std::string base = std::string("debugger.") + keys[i] + ".";
		EXPECT_EQ(expected[i].left, config.FindIntegerPreference((base + "posx").c_str())->GetValue());
		EXPECT_EQ(expected[i].top, config.FindIntegerPreference((base + "posy").c_str())->GetValue());
		EXPECT_EQ(expected[i].right - expected[i].left,
		          config.FindIntegerPreference((base + "sizex").c_str())->GetValue());
		EXPECT_EQ(expected[i].bottom - expected[i].top,
		          config.FindIntegerPreference((base + "sizey").c_str())->GetValue());
		EXPECT_TRUE(config.FindBooleanPreference((base + "visible").c_str())->GetValue());
		EXPECT_FALSE(IsWindowVisible(eeWindows[i]));
	}
	// The IOP's windows took them over.
	auto iopWindows = ViewWindows(CurrentView());
	// These are other windows than the EE's, so equal rectangles can only have come through the
	// preferences.
	for(size_t i = 0; i < 4; i++)
	{
		EXPECT_TRUE(IsWindowVisible(iopWindows[i]));
		RECT rect = ClientRectOf(iopWindows[i]);
		EXPECT_EQ(expected[i].left, rect.left) << i;
		EXPECT_EQ(expected[i].top, rect.top) << i;
		EXPECT_EQ(expected[i].right, rect.right) << i;
		EXPECT_EQ(expected[i].bottom, rect.bottom) << i;
	}
}

TEST_F(DebuggerFrameTest, FindValuePrintsEveryOffsetOfTheWord)
{
	// The guest must not change memory between the writes and the search.
	Pause();
	const uint32_t value = 0x5EA4C4ED;
	MachineTestSupport::WriteWord(m_machine->GetRam(), 0x100, value);
	// 0x1FFFFFC is the last word of 32 MB of RAM, so the search has to go right up to the end.
	MachineTestSupport::WriteWord(m_machine->GetRam(), 0x1FFFFFC, value);
	EXPECT_EQ("Search results for 0x5EA4C4ED\r\n"
	          "-----------------------------\r\n"
	          "0x00000100\r\n"
	          "0x01FFFFFC\r\n",
	          RunFindValue(L"5EA4C4ED"));
	ASSERT_EQ(1U, m_user.GetInputBoxes().size());
	EXPECT_EQ(L"Find Value in Memory", m_user.GetInputBoxes()[0].title);
	EXPECT_EQ(L"Enter value to find:", m_user.GetInputBoxes()[0].prompt);
	EXPECT_EQ(L"00000000", m_user.GetInputBoxes()[0].initialText);
	// A search for 0 prints nothing, not even the heading, and does not beep either: the single
	// beep counted below belongs to the input that is not hexadecimal.
	EXPECT_EQ("", RunFindValue(L"0"));
	// Not hexadecimal: refused with the beep.
	EXPECT_EQ("", RunFindValue(L"5EA4C4EDzz"));
	EXPECT_EQ(std::vector<UINT>{0xFFFFFFFF}, m_user.GetBeeps());
	// Cancelled.
	m_user.AnswerInputBox(std::nullopt);
	testing::internal::CaptureStdout();
	Command(ID_DEBUGGER_VM_FINDVALUE);
	EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

TEST_F(DebuggerFrameTest, AssembleJalWritesTheJumpOnlyToEeRamWhilePaused)
{
	Pause();
	const struct
	{
		const wchar_t* target;
		const wchar_t* offset;
		// The word to look at afterwards. For a refused offset it is a neighbour: the word
		// containing 0x1002, or the last word of RAM for 0x2000000, which is the first offset past
		// the end.
		uint32_t at;
		// JAL is opcode 3 in the top six bits, with the target divided by 4 in the other 26.
		// 0x00100010 divided by 4 is 0x00040004, which gives 0x0C040004. 0x80100010 gives
		// 0x20040004, and cutting that to 26 bits leaves the same word.
		uint32_t word;
		bool beep;
	} cases[] = {
	    {L"00100010", L"1000", 0x1000, 0x0C040004, false},
	    {L"80100010", L"2000", 0x2000, 0x0C040004, false},
	    // Not a multiple of 4, outside EE RAM, not hexadecimal.
	    {L"00100010", L"1002", 0x1000, 0xA5A5A5A5, true},
	    {L"00100010", L"2000000", 0x1FFFFFC, 0xA5A5A5A5, true},
	    {L"00100010", L"1x00", 0x1000, 0xA5A5A5A5, true},
	    {L"zz", L"1000", 0x1000, 0xA5A5A5A5, true},
	};
	for(const auto& c : cases)
	{
		SCOPED_TRACE(c.offset);
		// The filler is written anew for each case, so a refused command must leave it and an
		// accepted one must replace it.
		MachineTestSupport::WriteWord(m_machine->GetRam(), c.at, 0xA5A5A5A5);
		const size_t beeps = m_user.GetBeeps().size();
		m_user.AnswerInputBox(std::wstring(c.target));
		m_user.AnswerInputBox(std::wstring(c.offset));
		Command(ID_DEBUGGER_VM_ASSEMBLEJAL);
		EXPECT_EQ(c.word, RamWord(c.at));
		EXPECT_EQ(beeps + (c.beep ? 1 : 0), m_user.GetBeeps().size());
	}
	const auto& prompts = m_user.GetInputBoxes();
	// Six cases with two prompts each. The target that is not hexadecimal still gets its second
	// prompt, so the input is judged only after both answers.
	ASSERT_EQ(12U, prompts.size());
	EXPECT_EQ(L"Assemble JAL", prompts[0].title);
	EXPECT_EQ(L"Enter jump target:", prompts[0].prompt);
	EXPECT_EQ(L"Assemble JAL", prompts[1].title);
	EXPECT_EQ(L"Enter address to assemble JAL to:", prompts[1].prompt);
	EXPECT_EQ(L"00000000", prompts[1].initialText);

	// While the machine runs: the beep, no prompt, nothing written.
	MachineTestSupport::WriteWord(m_machine->GetRam(), 0x1000, 0xA5A5A5A5);
	m_machine->Resume();
	Command(ID_DEBUGGER_VM_ASSEMBLEJAL);
	m_machine->Pause();
	EXPECT_EQ(12U, m_user.GetInputBoxes().size());
	EXPECT_EQ(0xA5A5A5A5U, RamWord(0x1000));
	// Four from the refused cases of the table and one from the attempt while the machine was
	// running.
	EXPECT_EQ(5U, m_user.GetBeeps().size());
}

TEST_F(DebuggerFrameTest, TestProgramsStartOnlyWhilePaused)
{
	const struct
	{
		unsigned int command;
		uint32_t firstWord;
		uint32_t lastWord;
		// The number of words in the program, used to find the last one: 83 words put it 4 * 82
		// bytes in, at 0x100148.
		uint32_t count;
	} cases[] = {
	    {ID_DEBUGGER_TEST_SHIFT, 0x3C088080, 0x00085002, 83},
	    {ID_DEBUGGER_TEST_SHIFT64, 0x3C088080, 0x0008503A, 126},
	    {ID_DEBUGGER_TEST_SPLITLOAD, 0x3C080302, 0x6D090000, 48},
	    {ID_DEBUGGER_TEST_ADD64, 0x0000402D, 0x1900FFFF, 19},
	    {ID_DEBUGGER_TEST_SLT, 0x3C1AFFFF, 0x035C402B, 8},
	};
	for(const auto& c : cases)
	{
		SCOPED_TRACE(c.command);
		// The programs run on into zero words: the recompiler says so.
		testing::internal::CaptureStdout();
		// Running: refused.
		m_machine->Resume();
		// Remembers what is at the start address, so that the refused command can be shown to have
		// left it alone.
		const uint32_t word = RamWord(0x100000);
		const size_t beeps = m_user.GetBeeps().size();
		Command(c.command);
		EXPECT_EQ(beeps + 1, m_user.GetBeeps().size());
		Pause();
		EXPECT_EQ(word, RamWord(0x100000));
		// Paused: written, the PC on it, the machine left paused.
		Command(c.command);
		// Still the one beep from the refusal: the accepted command adds none.
		EXPECT_EQ(beeps + 1, m_user.GetBeeps().size());
		EXPECT_EQ(c.firstWord, RamWord(0x100000));
		EXPECT_EQ(c.lastWord, RamWord(0x100000 + 4 * (c.count - 1)));
		EXPECT_EQ(0x100000U, m_machine->GetEeContext().state.pc);
		EXPECT_EQ(CVirtualMachine::PAUSED, m_machine->GetStatus());
		testing::internal::GetCapturedStdout();
	}
}

TEST_F(DebuggerFrameTest, SltTestSteppedWithF10)
{
	ShowDebugger();
	Pause();
	Command(ID_DEBUGGER_TEST_SLT);
	// Its eight words are one block: one step runs them all (and the zero
	// words after them, which the recompiler remarks on).
	testing::internal::CaptureStdout();
	PressKey(VK_F10);
	// The result is kept until the capture has ended. A failing ASSERT_TRUE leaves the test at
	// once, and doing so earlier would leave stdout captured.
	const bool paused = WaitUntilPaused();
	testing::internal::GetCapturedStdout();
	ASSERT_TRUE(paused);
	const MIPSQWORD& t0 = m_machine->GetEeContext().state.gpr[REG_T0];
	// The program's last word, 0x035C402B, is SLTU T0, K0, GP, so T0 holds the result of that
	// comparison, 0 for not less, in both halves of the 64-bit register. The first word,
	// 0x3C1AFFFF, loads 0xFFFF into the upper half of K0, register 26, which explains the
	// 0xFFFF0000 below.
	EXPECT_EQ(0U, t0.w[0]);
	EXPECT_EQ(0U, t0.w[1]);
	EXPECT_EQ(0xFFFF0000U, m_machine->GetEeContext().state.gpr[26].w[0]);
}

TEST_F(DebuggerFrameTest, LoggingItemsStayUnchecked)
{
	HMENU logging = GetSubMenu(GetMenu(Debugger()), 2);
	const unsigned int items[] = {40031, 40054, 40074, 40055, 40135, 40125, 40127};
	for(unsigned int id : items)
	{
		Command(id);
		// All seven items are looked at after each command, so a mark set on the wrong item would
		// be noticed too.
		for(unsigned int other : items)
		{
			EXPECT_EQ(0U, GetMenuState(logging, other, MF_BYCOMMAND) & MF_CHECKED) << id << " " << other;
		}
	}
}

TEST_F(DebuggerFrameTest, CloseBoxHidesAndTheCommandsShowAgain)
{
	ShowDebugger();
	Command(ID_DEBUGGER_WINDOW_LAYOUT1280);
	HWND disassembly = ViewWindows(CurrentView())[0];
	ASSERT_TRUE(IsWindowVisible(disassembly));
	// The handle is kept because the window must be the same one afterwards, hidden and then shown
	// again by its command.
	SendMessageW(disassembly, WM_SYSCOMMAND, SC_CLOSE, 0);
	EXPECT_TRUE(IsWindow(disassembly));
	EXPECT_FALSE(IsWindowVisible(disassembly));
	Command(ID_DEBUGGER_VIEW_DISASSEMBLY);
	EXPECT_TRUE(IsWindowVisible(disassembly));

	const unsigned int shared[] = {ID_DEBUGGER_VIEW_FUNCTIONS, ID_DEBUGGER_VIEW_ELF, ID_DEBUGGER_VIEW_OSEVENTS,
	                               ID_DEBUGGER_VIEW_CALLSTACK, ID_DEBUGGER_VIEW_MEMORY};
	for(unsigned int id : shared)
	{
		Command(id);
		// The command has to make its window the active MDI child, so the client can be asked
		// which one was shown. Each is then closed, so the next round has to bring its own to the
		// front.
		HWND shown = reinterpret_cast<HWND>(SendMessageW(*Debugger().GetClient(), WM_MDIGETACTIVE, 0, 0));
		ASSERT_NE(nullptr, shown) << id;
		EXPECT_TRUE(IsWindowVisible(shown)) << id;
		SendMessageW(shown, WM_SYSCOMMAND, SC_CLOSE, 0);
		EXPECT_TRUE(IsWindow(shown)) << id;
		EXPECT_FALSE(IsWindowVisible(shown)) << id;
	}

	SendMessageW(Debugger(), WM_SYSCOMMAND, SC_CLOSE, 0);
	EXPECT_TRUE(Debugger().IsWindow());
	EXPECT_FALSE(IsWindowVisible(Debugger()));
	ShowDebugger();
	EXPECT_TRUE(IsWindowVisible(Debugger()));
	// Nothing makes a test-engine console: its command (and Ctrl+T) does
	// nothing.
	Command(ID_DEBUGGER_VIEW_TESTENGINECONSOLE);
	PressKey('T', true);
	EXPECT_TRUE(IsWindowVisible(Debugger()));
}

TEST_F(DebuggerFrameTest, SaveAndLoadStateUseTheConfigFolder)
{
	Pause();
	// The folder is new, so the save command has to create the config directory itself.
	ASSERT_FALSE(std::filesystem::exists("config"));
	testing::internal::CaptureStdout();
	Command(ID_DEBUGGER_VM_SAVESTATE);
	testing::internal::GetCapturedStdout();
	EXPECT_TRUE(std::filesystem::is_regular_file("config/state.sta"));
	const uint32_t saved = RamWord(0x100000);
	// All bits are flipped, so the word differs from the saved one whatever it was, and only a
	// load that worked can bring it back.
	MachineTestSupport::WriteWord(m_machine->GetRam(), 0x100000, saved ^ 0xFFFFFFFF);
	const std::string failure = "Debugger: Error loading state from './config/state.sta'.\r\n";
	testing::internal::CaptureStdout();
	Command(ID_DEBUGGER_VM_LOADSTATE);
	// The load may print other things; only a line from the debugger would mean an error.
	EXPECT_EQ(std::string::npos, testing::internal::GetCapturedStdout().find("Debugger:"));
	EXPECT_EQ(saved, RamWord(0x100000));
	// A failure is reported instead of passing unseen.
	std::filesystem::remove("config/state.sta");
	testing::internal::CaptureStdout();
	Command(ID_DEBUGGER_VM_LOADSTATE);
	EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find(failure));
	// Saving makes the folder again when it has gone.
	std::filesystem::remove_all("config");
	testing::internal::CaptureStdout();
	Command(ID_DEBUGGER_VM_SAVESTATE);
	EXPECT_EQ(std::string::npos, testing::internal::GetCapturedStdout().find("Debugger:"));
	EXPECT_TRUE(std::filesystem::is_regular_file("config/state.sta"));
}

TEST_F(DebuggerFrameTest, DestructionSavesTheTagsAndTheLayout)
{
	ShowDebugger();
	Pause();
	m_machine->GetEeContext().functions.InsertTag(0x100004, "countLoop");
	Command(ID_DEBUGGER_WINDOW_LAYOUT1600);
	// Closing is what writes the tags and hands the window positions to the configuration. The
	// window and the machine are gone after this line, so the checks below use files and
	// preferences.
	Close();
	const auto tags = CPS2VM::MakeTagsFilePath(GUEST_NAME);
	ASSERT_TRUE(std::filesystem::is_regular_file(tags)) << tags.string();
	EXPECT_NE(std::string::npos, TestSupport::ReadFile(tags).find("countLoop"));
	auto& config = CAppConfig::GetInstance();
	EXPECT_EQ(1094, config.FindIntegerPreference("debugger.disasm.sizex")->GetValue());
	EXPECT_EQ(725, config.FindIntegerPreference("debugger.callstack.posy")->GetValue());
	// Closing changed the preferences in memory; this writes them out so that the file can be
	// searched.
	config.SaveToFile();
	const std::string file = TestSupport::ReadFile(CAppConfig::BuildConfigPath());
	for(const char* window : {"log", "disasm", "regview", "memoryview", "callstack"})
	{
		for(const char* field : {"posx", "posy", "sizex", "sizey", "visible"})
		{
			const std::string name = std::string("debugger.") + window + "." + field;
			// The quotes around the name make the match exact, so a longer name that contains it
			// does not count.
			EXPECT_NE(std::string::npos, file.find("\"" + name + "\"")) << name;
		}
	}
	// The next start reads the tags back for the same executable.
	Open();
	// The machine is a new object, so the tag can only have come from the file.
	EXPECT_STREQ("countLoop", m_machine->GetEeContext().functions.Find(0x100004));
}

TEST_F(DebuggerFrameTest, ExecutablesComingAndGoingReachTheViews)
{
	CFunctionsView& functions = *Debugger().GetFunctionsView();
	HWND elfTree = Debugger().GetElfView()->GetTreeView();
	// The guest was loaded with the main window.
	const CELF* elf = m_machine->GetOs().GetElf();
	ASSERT_NE(nullptr, elf);
	EXPECT_EQ(elf, functions.GetELF());
	EXPECT_TRUE(IsWindowEnabled(functions.GetLoadElfSymbolsButton()));
	EXPECT_NE(0U, TreeView_GetCount(elfTree));

	// A reset drops the executable: its tags are saved, the views cleared.
	m_machine->GetEeContext().functions.InsertTag(0x100004, "countLoop");
	testing::internal::CaptureStdout();
	// The reset ends the executable, so elf must not be used after this line. Later checks ask the
	// kernel for its current one.
	m_machine->Reset();
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(nullptr, functions.GetELF());
	EXPECT_FALSE(IsWindowEnabled(functions.GetLoadElfSymbolsButton()));
	EXPECT_EQ(0U, TreeView_GetCount(elfTree));
	EXPECT_TRUE(std::filesystem::is_regular_file(CPS2VM::MakeTagsFilePath(GUEST_NAME)));

	// Loading it again reads the tags back, whichever thread raises the
	// kernel's signal: the work is done on the window's thread.
	m_machine->GetEeContext().functions.InsertTag(0x100004, nullptr);
	testing::internal::CaptureStdout();
	// The tag was removed from memory just before, so finding it again shows that the boot read
	// the file.
	m_machine->GetOs().BootFromFile(GUEST_NAME);
	testing::internal::GetCapturedStdout();
	EXPECT_STREQ("countLoop", m_machine->GetEeContext().functions.Find(0x100004));
	EXPECT_EQ(m_machine->GetOs().GetElf(), functions.GetELF());
	EXPECT_TRUE(IsWindowEnabled(functions.GetLoadElfSymbolsButton()));

	// Removed once more, so that its return can only be the work of the signal raised below.
	m_machine->GetEeContext().functions.InsertTag(0x100004, nullptr);
	std::atomic<bool> done(false);
	DWORD uiThread = GetCurrentThreadId();
	DWORD raisingThread = 0;
	std::thread other(
	    [&]()
	    {
		    raisingThread = GetCurrentThreadId();
		    m_machine->GetOs().OnExecutableChange();
		    done = true;
	    });
	// The tag is checked right after the join with no further pump, so the work has to be finished
	// when the signal call returns. The raising thread therefore waits for this one, and a plain
	// join without pumping would leave both waiting.
	while(!done)
	{
		Pump(std::chrono::milliseconds(1));
	}
	other.join();
	// The plain variable can be read here because the join comes before it. The check makes sure
	// that the signal really came from another thread.
	EXPECT_NE(uiThread, raisingThread);
	EXPECT_STREQ("countLoop", m_machine->GetEeContext().functions.Find(0x100004));
}

TEST_F(DebuggerFrameTest, DoubleClicksMoveTheDisassemblyWithoutHistory)
{
	ShowDebugger();
	Command(ID_DEBUGGER_WINDOW_LAYOUT1024);
	CDisAsm& eeDisAsm = *CurrentView().GetDisassemblyWindow()->GetDisAsm();
	// The disassembly keeps a history of places visited. Jumps from the other windows must not add
	// to it, so its size is compared after both of them.
	const int history = eeDisAsm.GetHistory().GetCount();
	Debugger().GetFunctionsView()->OnFunctionDblClick(0x00100010);
	EXPECT_EQ(0x00100010U, eeDisAsm.GetAddress());
	Debugger().GetOsEventView()->OnEventDblClick(0x00100020);
	EXPECT_EQ(0x00100020U, eeDisAsm.GetAddress());
	EXPECT_EQ(history, eeDisAsm.GetHistory().GetCount());

	// A view's call stack moves that view's disassembly, current or not.
	CDebugView& iop = *Debugger().GetView(CDebugger::VIEW_IOP);
	// The EE view is the current one here. The IOP's own disassembly has to move while the EE's
	// stays at 0x00100020.
	iop.GetCallStackWindow()->OnFunctionDblClick(0x00001230);
	EXPECT_EQ(0x00001230U, iop.GetDisassemblyWindow()->GetDisAsm()->GetAddress());
	EXPECT_EQ(0x00100020U, eeDisAsm.GetAddress());
	// The function list follows the current view.
	Command(ID_DEBUGGER_VIEW_IOPVIEW);
	Debugger().GetFunctionsView()->OnFunctionDblClick(0x00004560);
	EXPECT_EQ(0x00004560U, iop.GetDisassemblyWindow()->GetDisAsm()->GetAddress());
	EXPECT_EQ(0x00100020U, eeDisAsm.GetAddress());
}

TEST_F(DebuggerFrameTest, StepFocusesTheDisassemblyAndF5Resumes)
{
	ShowDebugger();
	Command(ID_DEBUGGER_WINDOW_LAYOUT1024);
	RunThenPause();
	HWND memory = *CurrentView().GetMemoryViewWindow();
	HWND disassembly = *CurrentView().GetDisassemblyWindow();
	SetFocus(memory);
	// Makes sure that the focus starts outside the disassembly, or the check after the step would
	// prove nothing. IsChild is needed because the focus may be on a control inside the window.
	ASSERT_FALSE(GetFocus() == disassembly || IsChild(disassembly, GetFocus()));
	PressKey(VK_F10);
	ASSERT_TRUE(WaitUntilPaused());
	EXPECT_TRUE(GetFocus() == disassembly || IsChild(disassembly, GetFocus()));
	PressKey(VK_F5);
	EXPECT_EQ(CVirtualMachine::RUNNING, m_machine->GetStatus());
}

TEST_F(DebuggerFrameTest, DumpsPrintOnlyWhilePaused)
{
	const unsigned int dumps[] = {ID_DEBUGGER_VM_DUMPTHREADS, ID_DEBUGGER_VM_DUMPINTCHANDLERS,
	                              ID_DEBUGGER_VM_DUMPDMACHANDLERS};
	for(unsigned int id : dumps)
	{
		m_machine->Resume();
		// Starts after Resume, so that only the output of the command itself is compared with
		// nothing.
		testing::internal::CaptureStdout();
		Command(id);
		EXPECT_EQ("", testing::internal::GetCapturedStdout()) << id;
		Pause();
		testing::internal::CaptureStdout();
		Command(id);
		EXPECT_NE("", testing::internal::GetCapturedStdout()) << id;
	}
}

TEST_F(DebuggerFrameTest, WindowCommandsArrangeTheChildren)
{
	ShowDebugger();
	Command(ID_DEBUGGER_WINDOW_LAYOUT1280);
	auto windows = ViewWindows(CurrentView());
	const RECT before = ClientRectOf(windows[1]);
	// Confirms that the layout took effect, since the cascade below is judged by the change from
	// this rectangle.
	EXPECT_EQ(900, before.left);
	Command(ID_DEBUGGER_WINDOW_CASCADE);
	const RECT cascaded = ClientRectOf(windows[1]);
	EXPECT_FALSE(EqualRect(&before, &cascaded));
	Command(ID_DEBUGGER_WINDOW_TILEVERTICAL);
	const RECT tiled = ClientRectOf(windows[1]);
	EXPECT_FALSE(EqualRect(&cascaded, &tiled));
	// Tiled: the four lie inside the client area, none over another.
	RECT client = {};
	GetClientRect(*Debugger().GetClient(), &client);
	for(size_t i = 0; i < windows.size(); i++)
	{
		RECT rect = ClientRectOf(windows[i]);
		RECT inside = {};
		// The common part of two rectangles equals the first one exactly when the first lies
		// wholly inside the second.
		IntersectRect(&inside, &rect, &client);
		EXPECT_TRUE(EqualRect(&inside, &rect)) << i;
		// Starting at i + 1 compares each pair once, six in all for four windows. Windows that
		// only share an edge do not count as overlapping, because a rectangle's right and bottom
		// edges lie outside it.
		for(size_t j = i + 1; j < windows.size(); j++)
		{
			RECT other = ClientRectOf(windows[j]);
			RECT overlap = {};
			EXPECT_FALSE(IntersectRect(&overlap, &rect, &other)) << i << " " << j;
		}
	}
}

TEST_F(DebuggerFrameTest, CtrlCCopiesInTheActiveDisassembly)
{
	ShowDebugger();
	Pause();
	Command(ID_DEBUGGER_WINDOW_LAYOUT1024);
	// Makes the disassembly the active child, since Ctrl+C is meant for the window in front.
	Command(ID_DEBUGGER_VIEW_DISASSEMBLY);
	CDisAsm& disAsm = *CurrentView().GetDisassemblyWindow()->GetDisAsm();
	disAsm.SetAddress(0x00100000);
	disAsm.SetSelection(0x00100004);
	ASSERT_TRUE(OpenClipboard(Debugger()));
	// Emptied first, so that text left from earlier cannot pass for the copy.
	EmptyClipboard();
	CloseClipboard();
	PressKey('C', true);
	std::wstring text;
	ASSERT_TRUE(OpenClipboard(Debugger()));
	if(HANDLE data = GetClipboardData(CF_UNICODETEXT))
	{
		// The handle still belongs to the clipboard, so the text is copied out before the memory
		// is unlocked and the clipboard closed.
		text = static_cast<const wchar_t*>(GlobalLock(data));
		GlobalUnlock(data);
	}
	else if(HANDLE data = GetClipboardData(CF_TEXT))
	{
		const char* narrow = static_cast<const char*>(GlobalLock(data));
		text.assign(narrow, narrow + strlen(narrow));
		GlobalUnlock(data);
	}
	CloseClipboard();
	// The selected line: its address and ADDIU T0, T0, 1.
	EXPECT_NE(std::wstring::npos, text.find(L"00100004")) << text;
	EXPECT_NE(std::wstring::npos, text.find(L"25080001")) << text;
}

namespace
{
	// What the function list asks of its list control about groups.
	struct GROUPSPY
	{
		WNDPROC previous = nullptr;
		// The wparam of each enabling message in order. The last one is the state the list was
		// left in.
		std::vector<WPARAM> enables;
		// Counts over the whole time the spy is in place, so it has to be read before a further
		// refresh could add to it.
		unsigned int groupsInserted = 0;
	} g_groupSpy;

	LRESULT CALLBACK GroupSpyProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
	{
		if(message == LVM_ENABLEGROUPVIEW)
		{
			g_groupSpy.enables.push_back(wparam);
		}
		else if(message == LVM_INSERTGROUP)
		{
			g_groupSpy.groupsInserted++;
		}
		return CallWindowProcW(g_groupSpy.previous, window, message, wparam, lparam);
	}
}

TEST_F(DebuggerFrameTest, OnlyTheIopViewGroupsTheFunctionsByModule)
{
	// The IOP kernel's module list, as a tag file gives it.
	std::filesystem::create_directories("tags");
	TestSupport::WriteFile(CPS2VM::MakeTagsFilePath(GUEST_NAME),
	                       "<tags><iop><modules><module name=\"testmod\" beginAddress=\"00010000\" "
	                       "endAddress=\"00020000\"/></modules></iop></tags>");
	// The view is switched only after this, so the module is already there when the function list
	// asks for it.
	m_machine->LoadDebugTags(GUEST_NAME);
	ASSERT_EQ(1U, m_machine->GetIopOs().GetModuleList().size());
	HWND list = Debugger().GetFunctionsView()->GetList();
	g_groupSpy = GROUPSPY();
	// Put in before the switch to the IOP view, whose refresh is the one to be recorded. The
	// record was reset just above, so nothing from earlier is counted.
	g_groupSpy.previous =
	    reinterpret_cast<WNDPROC>(SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&GroupSpyProc)));
	Command(ID_DEBUGGER_VIEW_IOPVIEW);
	ASSERT_FALSE(g_groupSpy.enables.empty());
	EXPECT_EQ(static_cast<WPARAM>(TRUE), g_groupSpy.enables.back());
	// "Global", then the module.
	EXPECT_EQ(2U, g_groupSpy.groupsInserted);
	Command(ID_DEBUGGER_VIEW_VU1VIEW);
	// The same list serves all views, so going to a view without modules has to turn off the
	// groups the IOP view turned on.
	EXPECT_EQ(static_cast<WPARAM>(FALSE), g_groupSpy.enables.back());
	SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_groupSpy.previous));
}

TEST_F(DebuggerFrameTest, GoingBetweenMainWindowAndDebuggerNeitherPausesNorResumes)
{
	auto pauseFocusLost = CAppConfig::GetInstance().FindBooleanPreference("ui.pausewhenfocuslost");
	// The preference is on only while Open creates a new window, and is set back at once so that
	// it does not reach other tests through the shared configuration.
	pauseFocusLost->SetValue(true);
	Open();
	pauseFocusLost->SetValue(false);
	m_machine->Resume();
	Pump(std::chrono::milliseconds(20));
	ShowDebugger();
	EXPECT_EQ(static_cast<HWND>(Debugger()), GetActiveWindow());
	Pump(std::chrono::milliseconds(50));
	EXPECT_EQ(CVirtualMachine::RUNNING, m_machine->GetStatus());
	// The way back makes the debugger lose the activation to the main window, the opposite of the
	// first switch. Neither direction may be taken for leaving the program.
	SetActiveWindow(*m_window);
	EXPECT_EQ(static_cast<HWND>(*m_window), GetActiveWindow());
	Pump(std::chrono::milliseconds(50));
	EXPECT_EQ(CVirtualMachine::RUNNING, m_machine->GetStatus());
	// And back, paused this time: it stays paused.
	Pause();
	ShowDebugger();
	Pump(std::chrono::milliseconds(50));
	EXPECT_EQ(CVirtualMachine::PAUSED, m_machine->GetStatus());
}
