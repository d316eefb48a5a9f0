/*
 * Runs the emulator's front end inside the test process and drives it as a user would, by sending
 * the main window its menu commands and then reading menus, title, status bar, machine status and
 * message boxes. Open builds a machine and a window on it, in a temporary folder that is the
 * current directory, and Close takes them down in reverse. Commands are sent, not posted, so their
 * effects can be checked on the next line, but a command that shows a modal window returns only
 * once something prepared beforehand has closed it. The preference store is shared by all tests of
 * a process, which is why SetUp resets it and why the mistyped-preference cases get processes of
 * their own.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>
#include "g_sampleDisc.h"
#include "g_sampleElf.h"
#include "framework/PathUtils.h"
#include "framework/StringConversion.h"
#include "framework/win32/ScriptedUserInteraction.h"
#include "ps2/AppConfig.h"
#include "ps2/PS2VM.h"
#include "ps2/PS2VM_Preferences.h"
#include "ps2/Ps2Const.h"
#include "ps2/os/PS2OS.h"
#include "tests/TestSupport.h"
#include "tests/framework/win32/TestWindow.h"
#include "tests/ps2/MachineTestSupport.h"
#include "ui_win32/CdromSelectionWnd.h"
#include "ui_win32/MainWindow.h"
#include "ui_win32/VFSManagerWnd.h"
#include "ui_win32/resource.h"

using Framework::Win32::CScriptedUserInteraction;
using MachineTestSupport::CCurrentDirectory;

namespace
{
	// The whole front end in this process: the machine, the main window with
	// its real GS and pad handlers, driven by its own commands.
	class MainWindowTest : public ::testing::Test
	{
	protected:
		// The store outlives each test, so values left by an earlier one are overwritten here.
		// Declaring first makes sure that the lookups find a preference to set.
		void SetUp() override
		{
			PrepareFolder();
			// Every test starts from the same frame skip and focus setting.
			auto& config = CAppConfig::GetInstance();
			config.DeclareIntegerPreference(PREF_PS2_FRAMESKIP, 0);
			config.FindIntegerPreference(PREF_PS2_FRAMESKIP)->SetValue(0);
			config.DeclareBooleanPreference("ui.pausewhenfocuslost", true);
			config.FindBooleanPreference("ui.pausewhenfocuslost")->SetValue(true);
		}

		void TearDown() override
		{
			// The machine and window go first, while relative paths still lead to the test's
			// folder. The folder must then stop being the current directory before m_folder is
			// destroyed, since Windows does not delete a process's current directory.
			Close();
			m_currentDirectory.reset();
		}

		void PrepareFolder()
		{
			m_currentDirectory = std::make_unique<CCurrentDirectory>(m_folder.Path());
			MachineTestSupport::WriteBytes(m_folder.Path() / "sample.elf", g_sampleElf, g_sampleElf_SIZE);
		}

		// Does nothing when nothing is open, so Open, TearDown and RunCase can all call it freely.
		// The window goes before the machine, because it was built on a reference to it.
		void Close()
		{
			if(m_window)
			{
				// The native window may already be gone while its object still exists.
				if(m_window->IsWindow())
				{
					DestroyWindow(*m_window);
				}
				m_window.reset();
			}
			m_machine.reset();
		}

		// Can be called again within a test: it closes the previous pair and starts over with a
		// new machine. The command line is handled in the window's constructor, so any message box
		// it causes has been recorded by the time this returns.
		void Open(const char* commandLine = "")
		{
			Close();
			m_machine = std::make_unique<CPS2VM>();
			// Keeps the machine's output out of the test log. GoogleTest allows one capture at a
			// time, so this one has to end before a test starts its own.
			testing::internal::CaptureStdout();
			m_window = std::make_unique<CMainWindow>(*m_machine, commandLine);
			testing::internal::GetCapturedStdout();
			// The renderer comes up on its own thread and then sizes the output
			// window (posted here): wait for it, answering messages meanwhile.
			auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
			// A width of 1 or less means that the renderer has not sized the window yet. After 20
			// seconds the wait ends without a failure of its own, and the test's checks decide.
			while(m_window->GetOutputWindow().GetClientRect().Width() <= 1 && std::chrono::steady_clock::now() < end)
			{
				Pump(std::chrono::milliseconds(10));
			}
			// Handles what was posted along with the last size change.
			Pump();
		}

		// The high word 0 marks a menu command. SendMessage returns when the handler has finished,
		// including the whole run of a modal window it opens.
		void Command(unsigned int id)
		{
			SendMessageW(*m_window, WM_COMMAND, MAKEWPARAM(id, 0), 0);
		}

		// Answers messages for the given time. The body runs before the time is checked, so the
		// default duration of 0 still empties the queue once; a longer wait sleeps 5 ms a round
		// instead of spinning.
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

		// Part 0 holds the messages, part 1 the frame rate. SB_GETTEXTW is not told the buffer's
		// size, so a text must fit in 255 characters and the terminator.
		std::wstring StatusText(unsigned int part)
		{
			wchar_t text[256] = {};
			SendMessageW(m_window->GetStatusBar(), SB_GETTEXTW, part, reinterpret_cast<LPARAM>(text));
			return text;
		}

		std::wstring Title()
		{
			return m_window->GetText();
		}

		// Position 1 is the "Virtual Machine" popup, the second on the menu bar.
		HMENU MachineMenu()
		{
			return GetSubMenu(GetMenu(*m_window), 1);
		}

		// Searches by text because a popup entry has no command id to look it up by. Gives null if
		// no entry has that name.
		HMENU SlotMenu()
		{
			HMENU machineMenu = MachineMenu();
			for(int i = 0; i < GetMenuItemCount(machineMenu); i++)
			{
				wchar_t text[64] = {};
				GetMenuStringW(machineMenu, i, text, 64, MF_BYPOSITION);
				if(std::wstring(text) == L"State Slot")
				{
					return GetSubMenu(machineMenu, i);
				}
			}
			return nullptr;
		}

		// GetMenuState answers 0xFFFFFFFF for an id the menu lacks, so a missing command reads as
		// grayed too.
		bool IsGrayed(unsigned int id)
		{
			return (GetMenuState(MachineMenu(), id, MF_BYCOMMAND) & MF_GRAYED) != 0;
		}

		// Relies on the ten slot ids being consecutive. Giving back all ticked slots, not the
		// first, exposes a tick left behind: after a change from 0 to 7 the result must be {7},
		// not {0, 7}.
		std::vector<unsigned int> TickedSlots()
		{
			std::vector<unsigned int> ticked;
			HMENU slotMenu = SlotMenu();
			for(unsigned int i = 0; i < 10; i++)
			{
				if(GetMenuState(slotMenu, ID_MAIN_VM_STATESLOT_0 + i, MF_BYCOMMAND) & MF_CHECKED)
				{
					ticked.push_back(i);
				}
			}
			return ticked;
		}

		// The relative name leads to the copy PrepareFolder wrote into the current directory. The
		// machine's output is discarded.
		void LoadSample()
		{
			testing::internal::CaptureStdout();
			m_window->LoadElf("sample.elf");
			testing::internal::GetCapturedStdout();
		}

		// The order of these members matters: they are destroyed from the last to the first, so
		// the window goes before the machine and the folder goes last.
		TestSupport::CTempDirectory m_folder;
		std::unique_ptr<CCurrentDirectory> m_currentDirectory;
		std::unique_ptr<CPS2VM> m_machine;
		std::unique_ptr<CMainWindow> m_window;
	};

	// The commands that stay grayed until an executable is loaded.
	const unsigned int MACHINE_COMMANDS[] = {ID_MAIN_VM_PAUSE, ID_MAIN_VM_RESET, ID_MAIN_VM_SAVESTATE,
	                                         ID_MAIN_VM_LOADSTATE};

	// A preference of the front end that Config.xml gives another type.
	struct MISTYPED_PREFERENCE
	{
		const char* name;
		// The same type twice: as the text written to the file and, below, as the value GetType
		// must report.
		const char* type;
		Framework::CConfig::PREFERENCE_TYPE storedType;
		const char* value;
	};

	// Several values differ from the declared defaults in meaning, so taking them over would be
	// noticed: "false" would turn the focus setting off, and "3" would start the frame skip at 3
	// instead of 0.
	const MISTYPED_PREFERENCE g_mistypedPreferences[] = {
	    {"ui.pausewhenfocuslost", "integer", Framework::CConfig::TYPE_INTEGER, "1"},
	    {"ui.pausewhenfocuslost", "string", Framework::CConfig::TYPE_STRING, "false"},
	    {PREF_PS2_FRAMESKIP, "string", Framework::CConfig::TYPE_STRING, "3"},
	    {PREF_PS2_FRAMESKIP, "boolean", Framework::CConfig::TYPE_BOOLEAN, "true"},
	    {PREF_PS2_CDROM0_PATH, "integer", Framework::CConfig::TYPE_INTEGER, "7"},
	    {PREF_PS2_CDROM0_PATH, "boolean", Framework::CConfig::TYPE_BOOLEAN, "false"},
	};

	// The application's store is built once a process, from Config.xml: each
	// case runs in a process of its own (the death-test machinery starts this
	// program again for it), whose store reads the file the case wrote.
	class MainWindowMistypedPreferenceTest : public MainWindowTest
	{
	protected:
		// Nothing may build the store before the case's process does.
		void SetUp() override
		{
			// Leaves out the base class's SetUp, which would build the store through GetInstance
			// before the case has written its file.
			PrepareFolder();
			m_configPath = CAppConfig::BuildConfigPath();
			if(std::filesystem::exists(m_configPath))
			{
				// Stays empty if there was no file, which tells TearDown to delete the one the
				// cases made instead of restoring it.
				m_savedConfig = TestSupport::ReadFile(m_configPath);
			}
		}

		// The tests after this one find the file as it was.
		void TearDown() override
		{
			MainWindowTest::TearDown();
			if(m_savedConfig)
			{
				TestSupport::WriteFile(m_configPath, *m_savedConfig);
			}
			else
			{
				// The error code overload reports a failed removal here instead of throwing out of
				// TearDown.
				std::error_code error;
				std::filesystem::remove(m_configPath, error);
			}
		}

		// In the case's process: the failed checks go to the standard error,
		// which the parent shows, and make the exit code.
		void RunCase(const MISTYPED_PREFERENCE& preference)
		{
			// A crash ends the case at once, where the system's debugger
			// would keep the parent waiting.
			SetUnhandledExceptionFilter(&EndOnCrash);
			testing::TestPartResultArray results;
			{
				// Collects failures from every thread in results rather than letting GoogleTest
				// report them in the child. The inner scope ends the interception before the
				// results are read.
				testing::ScopedFakeTestPartResultReporter reporter(
				    testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
				// A failed ASSERT inside returns from that method alone, so the Close below still
				// runs.
				CheckDefaultsApply(preference);
				// The exit at the end does not unwind the test, so the fixture's members would not
				// be destroyed by it. The window and the machine therefore have to go here, before
				// the static destructors take the store away.
				Close();
			}
			for(int i = 0; i < results.size(); i++)
			{
				const testing::TestPartResult& result = results.GetTestPartResult(i);
				// A result may have no file name, and printing a null string with %s is undefined.
				fprintf(stderr, "%s:%d: %s\n", result.file_name() ? result.file_name() : "?", result.line_number(),
				        result.message());
			}
			fflush(stderr);
			// Through the static destructors: the store writes Config.xml.
			exit(results.size() == 0 ? 0 : 1);
		}

		// Last stop for an exception nobody handled. TerminateProcess skips the static
		// destructors, so the store does not write its file from a broken process. Exit code 3
		// differs from the 0 and 1 of RunCase and fails the parent's check; the return after it
		// satisfies the signature.
		static LONG WINAPI EndOnCrash(EXCEPTION_POINTERS* exception)
		{
			fprintf(stderr, "crashed: exception %08lX at %p\n", exception->ExceptionRecord->ExceptionCode,
			        exception->ExceptionRecord->ExceptionAddress);
			fflush(stderr);
			TerminateProcess(GetCurrentProcess(), 3);
			return EXCEPTION_EXECUTE_HANDLER;
		}

		// Walks through the features that read the three preferences, with one of them stored
		// under the wrong type. Each has to act on its declared default and still accept changes,
		// while the stored type stays as the file gave it.
		void CheckDefaultsApply(const MISTYPED_PREFERENCE& preference)
		{
			CScriptedUserInteraction user;
			// The answer is queued now and used by the boot command near the end.
			user.AnswerOpenFile(std::wstring(L"disc.iso"));
			Open();
			auto& config = CAppConfig::GetInstance();
			// The file's type stands.
			ASSERT_NE(nullptr, config.FindPreference(preference.name));
			EXPECT_EQ(preference.storedType, config.FindPreference(preference.name)->GetType());

			// Pausing when the focus is lost is on, as declared.
			EXPECT_TRUE(GetMenuState(MachineMenu(), ID_MAIN_VM_PAUSEFOCUS, MF_BYCOMMAND) & MF_CHECKED);
			LoadSample();
			EXPECT_EQ(L"Loaded executable 'sample.elf'.", StatusText(0));
			EXPECT_EQ(0u, m_machine->GetFrameSkip());
			// This command toggles: it starts the paused machine here and stops it again below.
			Command(ID_MAIN_VM_PAUSE);
			ASSERT_EQ(CVirtualMachine::RUNNING, m_machine->GetStatus());
			// The message Windows sends when another application becomes active; TRUE tells of the
			// return.
			SendMessageW(*m_window, WM_ACTIVATEAPP, FALSE, 0);
			EXPECT_EQ(CVirtualMachine::PAUSED, m_machine->GetStatus());
			EXPECT_EQ(L"Virtual Machine paused.", StatusText(0));
			SendMessageW(*m_window, WM_ACTIVATEAPP, TRUE, 0);
			EXPECT_EQ(CVirtualMachine::RUNNING, m_machine->GetStatus());
			Command(ID_MAIN_VM_PAUSE);

			// Off and on again, to show that the setting can be changed although its stored
			// preference has another type.
			Command(ID_MAIN_VM_PAUSEFOCUS);
			EXPECT_FALSE(GetMenuState(MachineMenu(), ID_MAIN_VM_PAUSEFOCUS, MF_BYCOMMAND) & MF_CHECKED);
			Command(ID_MAIN_VM_PAUSEFOCUS);
			EXPECT_TRUE(GetMenuState(MachineMenu(), ID_MAIN_VM_PAUSEFOCUS, MF_BYCOMMAND) & MF_CHECKED);

			// The frame skip counts from its default, 0.
			Command(ID_MAIN_VM_FRAMESKIP_INCREMENT);
			// Taking over the file's string "3" would give 4 here.
			EXPECT_EQ(L"Frame skip set to 1.", StatusText(0));
			EXPECT_EQ(1u, m_machine->GetFrameSkip());
			Command(ID_MAIN_VM_FRAMESKIP_DECREMENT);
			EXPECT_EQ(L"Frame skip set to 0.", StatusText(0));
			EXPECT_EQ(0u, m_machine->GetFrameSkip());

			// The chosen image is booted; with nothing mounted there is no
			// SYSTEM.CNF to find.
			testing::internal::CaptureStdout();
			Command(ID_MAIN_FILE_BOOTDISKIMAGE);
			testing::internal::GetCapturedStdout();
			EXPECT_EQ(1u, user.GetOpenFiles().size());
			// Stops before the text of a box that was not shown is read.
			ASSERT_EQ(1u, user.GetMessageBoxes().size());
			EXPECT_EQ(L"No 'SYSTEM.CNF' file found on the cdrom0 device.", user.GetMessageBoxes()[0].text);
			// Null when this case stores the path as an integer or a boolean. There is then no
			// string to compare, and the boot attempt above is the check.
			if(auto path = config.FindStringPreference(PREF_PS2_CDROM0_PATH))
			{
				EXPECT_EQ("disc.iso", path->GetValue());
			}
			// Checked again after all the changes: none of them may have replaced the preference
			// with one of the declared type.
			EXPECT_EQ(preference.storedType, config.FindPreference(preference.name)->GetType());
		}

		std::filesystem::path m_configPath;
		std::optional<std::string> m_savedConfig;
	};
}

TEST_F(MainWindowTest, StartsWithItsMenusTitleAndStatus)
{
	Open();
	HMENU menu = GetMenu(*m_window);
	// The positions below, and the ones MachineMenu uses, depend on these five popups and their
	// order.
	ASSERT_EQ(5, GetMenuItemCount(menu));
	const wchar_t* popups[] = {L"&File", L"Virtual Machine", L"Options", L"Debug", L"Help"};
	for(int i = 0; i < 5; i++)
	{
		wchar_t text[64] = {};
		GetMenuStringW(menu, i, text, 64, MF_BYPOSITION);
		EXPECT_EQ(std::wstring(popups[i]), text) << i;
	}
	HMENU debugMenu = GetSubMenu(menu, 3);
	ASSERT_EQ(1, GetMenuItemCount(debugMenu));
	EXPECT_EQ(static_cast<UINT>(ID_MAIN_DEBUG_SHOW), GetMenuItemID(debugMenu, 0));

	HMENU slotMenu = SlotMenu();
	ASSERT_NE(nullptr, slotMenu);
	ASSERT_EQ(10, GetMenuItemCount(slotMenu));
	for(unsigned int i = 0; i < 10; i++)
	{
		wchar_t text[64] = {};
		GetMenuStringW(slotMenu, i, text, 64, MF_BYPOSITION);
		EXPECT_EQ(L"Slot " + std::to_wstring(i), text);
		EXPECT_EQ(ID_MAIN_VM_STATESLOT_0 + i, GetMenuItemID(slotMenu, i));
	}
	// A new window begins on slot 0.
	EXPECT_EQ(std::vector<unsigned int>{0}, TickedSlots());

	// Nothing is loaded yet, so there is no machine state to pause, reset, save or load.
	for(unsigned int id : MACHINE_COMMANDS)
	{
		EXPECT_TRUE(IsGrayed(id)) << id;
	}
	EXPECT_TRUE(GetMenuState(MachineMenu(), ID_MAIN_VM_PAUSEFOCUS, MF_BYCOMMAND) & MF_CHECKED);

	EXPECT_EQ(L"Tarvex!", Title());
	// The text ends in a date in the form of __DATE__, which pads a one-digit day with a space.
	// That is why the first character of the day may be a space as well as 1, 2 or 3.
	EXPECT_TRUE(std::regex_match(Framework::WideToMultiByte(StatusText(0)),
	                             std::regex("Tarvex! v0\\.26 - [A-Z][a-z]{2} [ 123][0-9] [0-9]{4}")))
	    << Framework::WideToMultiByte(StatusText(0));
	EXPECT_EQ(L"0 fps", StatusText(1));

	// Two places more than expected, so that an added accelerator changes the returned count
	// instead of being cut off.
	ACCEL entries[8] = {};
	ASSERT_EQ(6, CopyAcceleratorTableW(m_window->GetAcceleratorTable(), entries, 8));
	const ACCEL expected[] = {
	    {FVIRTKEY, VK_F5, ID_MAIN_VM_PAUSE},
	    {FVIRTKEY | FCONTROL, 'O', ID_MAIN_FILE_LOADELF},
	    {FVIRTKEY, VK_F7, ID_MAIN_VM_SAVESTATE},
	    {FVIRTKEY, VK_F8, ID_MAIN_VM_LOADSTATE},
	    {FVIRTKEY, VK_SUBTRACT, ID_MAIN_VM_FRAMESKIP_DECREMENT},
	    {FVIRTKEY, VK_ADD, ID_MAIN_VM_FRAMESKIP_INCREMENT},
	};
	for(int i = 0; i < 6; i++)
	{
		// In an accelerator resource the bit 0x80 marks the table's last entry. It says nothing
		// about the key, so it is masked out before comparing.
		EXPECT_EQ(expected[i].fVirt, entries[i].fVirt & ~0x80) << i;
		EXPECT_EQ(expected[i].key, entries[i].key) << i;
		EXPECT_EQ(expected[i].cmd, entries[i].cmd) << i;
	}
}

TEST_F(MainWindowTest, LoadingAnExecutableEnablesTheMachineAndNamesIt)
{
	Open();
	LoadSample();
	EXPECT_EQ(L"Tarvex! - [ sample.elf ]", Title());
	EXPECT_EQ(L"Loaded executable 'sample.elf'.", StatusText(0));
	// Loading does not start the machine; the pause command has to do that.
	EXPECT_EQ(CVirtualMachine::PAUSED, m_machine->GetStatus());
	for(unsigned int id : MACHINE_COMMANDS)
	{
		EXPECT_FALSE(IsGrayed(id)) << id;
	}

	// Slot ids follow one another, so slot 7 is the id of slot 0 plus 7.
	Command(ID_MAIN_VM_STATESLOT_0 + 7);
	EXPECT_EQ(7u, m_window->GetCurrentStateSlot());
	EXPECT_EQ(std::vector<unsigned int>{7}, TickedSlots());
}

TEST_F(MainWindowTest, MemoryCardManagerRunsWithTheMachinePaused)
{
	Open();
	LoadSample();
	Command(ID_MAIN_VM_PAUSE);
	ASSERT_EQ(CVirtualMachine::RUNNING, m_machine->GetStatus());
	// The manager's own loop runs inside the command: another thread looks
	// at it and closes it.
	std::atomic<int> statusWhileShown(-1);
	// A plain string is enough although the other thread writes it: it is read after the join,
	// which orders the two.
	std::wstring title;
	std::thread closer(
	    [&]()
	    {
		    // Shown once it is whole.
		    HWND manager = nullptr;
		    HWND close = nullptr;
		    // Tries for at least ten seconds (2000 rounds of 5 ms). Waiting for the Close button,
		    // not just for the window, makes sure that there is something to click.
		    for(int i = 0; i < 2000 && close == nullptr; i++)
		    {
			    manager = FindWindowW(L"CMcManagerWnd", nullptr);
			    if(manager != nullptr && IsWindowVisible(manager))
			    {
				    close = FindWindowExW(manager, nullptr, L"BUTTON", L"Close");
			    }
			    Sleep(5);
		    }
		    if(close == nullptr)
		    {
			    // Ends the command's loop all the same, so the test fails
			    // instead of hanging.
			    if(manager != nullptr)
			    {
				    PostMessageW(manager, WM_CLOSE, 0, 0);
			    }
			    return;
		    }
		    // Read while the command is still inside the manager's loop, which is the moment the
		    // pause has to cover.
		    statusWhileShown = m_machine->GetStatus();
		    wchar_t text[64] = {};
		    GetWindowTextW(manager, text, 64);
		    title = text;
		    // Sent across threads, so it is carried out by the manager's own thread while that
		    // thread answers messages.
		    SendMessageW(close, BM_CLICK, 0, 0);
	    });
	// Blocks until the manager is closed, so the closing thread has to be running before this
	// line.
	Command(ID_MAIN_OPTIONS_MCMANAGER);
	closer.join();
	EXPECT_EQ(L"Memory Card Manager", title);
	EXPECT_EQ(CVirtualMachine::PAUSED, statusWhileShown.load());
	EXPECT_EQ(nullptr, FindWindowW(L"CMcManagerWnd", nullptr));
	EXPECT_TRUE(IsWindowEnabled(*m_window));
	// The machine was running before the command, so it has to run again after it.
	EXPECT_EQ(CVirtualMachine::RUNNING, m_machine->GetStatus());
	Command(ID_MAIN_VM_PAUSE);
}

TEST_F(MainWindowTest, CommandLineOpensTheWholeTextAsOnePath)
{
	// Quotes are part of the path, so this one does not exist.
	CScriptedUserInteraction user;
	Open("\"sample.elf\"");
	ASSERT_EQ(1u, user.GetMessageBoxes().size());
	EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), user.GetMessageBoxes()[0].type);
	// No caption was given with the message, which is different from an empty one.
	EXPECT_FALSE(user.GetMessageBoxes()[0].caption.has_value());
	EXPECT_EQ(L"Tarvex!", Title());
	// The failed load must not leave a partly loaded executable behind.
	EXPECT_EQ(nullptr, m_machine->GetOs().GetElf());
}

TEST_F(MainWindowTest, CommandLineWithCdrom0BootsTheDisc)
{
	CScriptedUserInteraction user;
	// The switch is recognised in the middle of the text, and the words around it are not opened
	// as a path: the one message is about the disc.
	Open("x -cdrom0 y");
	ASSERT_EQ(1u, user.GetMessageBoxes().size());
	EXPECT_EQ(L"No 'SYSTEM.CNF' file found on the cdrom0 device.", user.GetMessageBoxes()[0].text);
	EXPECT_EQ(CVirtualMachine::PAUSED, m_machine->GetStatus());
}

TEST_F(MainWindowTest, ResetRepeatsTheLastSuccessfulOpen)
{
	CScriptedUserInteraction user;
	Open();
	// Without an open command Reset does nothing.
	Command(ID_MAIN_VM_RESET);
	EXPECT_TRUE(user.GetMessageBoxes().empty());

	// Closes the first window and opens another with a new machine. The open from the command line
	// counts as the last successful one.
	Open("sample.elf");
	EXPECT_EQ(L"Tarvex! - [ sample.elf ]", Title());
	testing::internal::CaptureStdout();
	// Fails with a message box and must not replace sample.elf as what Reset repeats.
	m_window->LoadElf("missing.elf");
	testing::internal::GetCapturedStdout();
	ASSERT_EQ(1u, user.GetMessageBoxes().size());

	// The failed load left a reset machine with nothing to run: give the EE
	// a loop, or it runs into the kernel's tables in RAM and stops on an
	// illegal instruction, maybe before the status is read below.
	uint32_t pc = m_machine->GetEeContext().state.pc;
	// Both words written below, at pc and pc + 4, have to lie inside RAM.
	ASSERT_LE(pc + 8, static_cast<uint32_t>(PS2::EE_RAM_SIZE));
	// A branch on zero equal to zero with offset -1. The offset counts words from the next
	// instruction, so the target is pc + 4 - 4 = pc, and the processor stays here.
	MachineTestSupport::WriteWord(m_machine->GetRam(), pc, 0x1000FFFF); // b .
	// The branch's delay slot, executed on each round; 0 is a nop.
	MachineTestSupport::WriteWord(m_machine->GetRam(), pc + 4, 0);
	Command(ID_MAIN_VM_PAUSE);
	ASSERT_EQ(CVirtualMachine::RUNNING, m_machine->GetStatus());
	testing::internal::CaptureStdout();
	Command(ID_MAIN_VM_RESET);
	testing::internal::GetCapturedStdout();
	// Still the one box from missing.elf. Had Reset repeated the failed load, there would be a
	// second.
	EXPECT_EQ(1u, user.GetMessageBoxes().size());
	EXPECT_EQ(L"Loaded executable 'sample.elf'.", StatusText(0));
	EXPECT_EQ(L"Tarvex! - [ sample.elf ]", Title());
	EXPECT_EQ(CVirtualMachine::PAUSED, m_machine->GetStatus());
}

TEST_F(MainWindowTest, StateSlotsSaveAndLoadTheMachine)
{
	Open();
	// Without an executable, F7 and F8 do nothing at all.
	std::filesystem::create_directory("states");
	Command(ID_MAIN_VM_SAVESTATE);
	Command(ID_MAIN_VM_LOADSTATE);
	// The status bar still shows its opening text, so the commands did not even report an error.
	EXPECT_NE(std::wstring::npos, StatusText(0).find(L"Tarvex! v0.26"));
	EXPECT_TRUE(std::filesystem::is_empty("states"));

	LoadSample();
	Command(ID_MAIN_VM_STATESLOT_0 + 7);
	// A recognisable word in RAM. The machine is paused, so the program does not change it between
	// saving and loading.
	MachineTestSupport::WriteWord(m_machine->GetRam(), 0x1F0000, 0x12345678);
	Command(ID_MAIN_VM_SAVESTATE);
	EXPECT_EQ(L"Saved state to slot 7.", StatusText(0));
	// The name is made of the executable's name, "st" with the slot number, and "zip"; the folder
	// is relative to the current directory.
	EXPECT_TRUE(std::filesystem::exists("states/sample.elf.st7.zip"));

	// Overwritten after saving, so that finding the old value again proves that loading restored
	// the memory.
	MachineTestSupport::WriteWord(m_machine->GetRam(), 0x1F0000, 0xDEADBEEF);
	Command(ID_MAIN_VM_LOADSTATE);
	EXPECT_EQ(L"Loaded state from slot 7.", StatusText(0));
	EXPECT_EQ(0x12345678u, MachineTestSupport::ReadWord(m_machine->GetRam(), 0x1F0000));

	// The folder is not made for the user.
	std::filesystem::remove_all("states");
	// Writing fails because the folder is gone; the error must be reported and the folder must
	// stay missing. Loading from it then fails in the same way.
	Command(ID_MAIN_VM_SAVESTATE);
	EXPECT_EQ(L"Error saving state to slot 7.", StatusText(0));
	EXPECT_FALSE(std::filesystem::exists("states"));
	Command(ID_MAIN_VM_LOADSTATE);
	EXPECT_EQ(L"Error loading state from slot 7.", StatusText(0));
}

TEST_F(MainWindowTest, FrameSkipStaysBetweenZeroAndTen)
{
	Open();
	// At the lower end the command still reports the value, though nothing changes.
	Command(ID_MAIN_VM_FRAMESKIP_DECREMENT);
	EXPECT_EQ(L"Frame skip set to 0.", StatusText(0));
	EXPECT_EQ(0u, m_machine->GetFrameSkip());
	Command(ID_MAIN_VM_FRAMESKIP_INCREMENT);
	EXPECT_EQ(L"Frame skip set to 1.", StatusText(0));
	EXPECT_EQ(1u, m_machine->GetFrameSkip());
	// Starting from 1, twelve steps would reach 13; the limit holds it at 10.
	for(int i = 0; i < 12; i++)
	{
		Command(ID_MAIN_VM_FRAMESKIP_INCREMENT);
	}
	EXPECT_EQ(L"Frame skip set to 10.", StatusText(0));
	EXPECT_EQ(10u, m_machine->GetFrameSkip());
	// The preference is limited as well, not just the machine's own value.
	EXPECT_EQ(10, CAppConfig::GetInstance().FindIntegerPreference(PREF_PS2_FRAMESKIP)->GetValue());
	// One step down from the limit gives 9 at once: the steps beyond 10 were dropped, not counted.
	Command(ID_MAIN_VM_FRAMESKIP_DECREMENT);
	EXPECT_EQ(L"Frame skip set to 9.", StatusText(0));
}

TEST_F(MainWindowTest, LosingTheFocusPausesOnlyARunningMachine)
{
	Open();
	LoadSample();
	Command(ID_MAIN_VM_PAUSE);
	EXPECT_EQ(L"Virtual Machine resumed.", StatusText(0));
	ASSERT_EQ(CVirtualMachine::RUNNING, m_machine->GetStatus());

	SendMessageW(*m_window, WM_ACTIVATEAPP, FALSE, 0);
	EXPECT_EQ(CVirtualMachine::PAUSED, m_machine->GetStatus());
	EXPECT_EQ(L"Virtual Machine paused.", StatusText(0));
	// Resumes because the focus change had paused the machine. The next part has the user pause it
	// first, and the same message must then leave it alone.
	SendMessageW(*m_window, WM_ACTIVATEAPP, TRUE, 0);
	EXPECT_EQ(CVirtualMachine::RUNNING, m_machine->GetStatus());
	EXPECT_EQ(L"Virtual Machine resumed.", StatusText(0));

	// Paused by the user: regaining the focus leaves it paused.
	Command(ID_MAIN_VM_PAUSE);
	SendMessageW(*m_window, WM_ACTIVATEAPP, FALSE, 0);
	SendMessageW(*m_window, WM_ACTIVATEAPP, TRUE, 0);
	EXPECT_EQ(CVirtualMachine::PAUSED, m_machine->GetStatus());

	// Turned off, the focus changes nothing.
	Command(ID_MAIN_VM_PAUSEFOCUS);
	EXPECT_FALSE(GetMenuState(MachineMenu(), ID_MAIN_VM_PAUSEFOCUS, MF_BYCOMMAND) & MF_CHECKED);
	EXPECT_FALSE(CAppConfig::GetInstance().FindBooleanPreference("ui.pausewhenfocuslost")->GetValue());
	// Resumes the machine, so that the focus change has a running one it could wrongly pause.
	Command(ID_MAIN_VM_PAUSE);
	SendMessageW(*m_window, WM_ACTIVATEAPP, FALSE, 0);
	EXPECT_EQ(CVirtualMachine::RUNNING, m_machine->GetStatus());
	Command(ID_MAIN_VM_PAUSE);
}

TEST_F(MainWindowTest, WindowFitsTheOutputWindowAndStatusBar)
{
	Open();
	// Resizes the inner window the way the renderer does; the main window has to follow it.
	SetWindowPos(m_window->GetOutputWindow(), nullptr, 0, 0, 600, 400, SWP_NOMOVE | SWP_NOZORDER);
	// Lets the window handle any messages the new size has caused before it is measured.
	Pump();
	const auto client = m_window->GetClientRect();
	EXPECT_EQ(600, client.Width());
	// The status bar lies below the output window, so its height is added to the 400.
	EXPECT_EQ(400 + static_cast<int>(m_window->GetStatusBar().GetHeight()), client.Height());
	const auto outer = m_window->GetWindowRect();
	const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
	const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
	// The window is centred on the screen. Halving in whole numbers can round either way, hence
	// the tolerance of one pixel.
	EXPECT_NEAR((screenWidth - outer.Width()) / 2, outer.Left(), 1);
	EXPECT_NEAR((screenHeight - outer.Height()) / 2, outer.Top(), 1);
}

TEST_F(MainWindowTest, TimerShowsTheFramesOfTheLastSecond)
{
	// Keeps running whatever else takes the focus meanwhile.
	CAppConfig::GetInstance().FindBooleanPreference("ui.pausewhenfocuslost")->SetValue(false);
	// Comes after the setting has been turned off above, because a lost focus would otherwise stop
	// the machine and the count of frames with it.
	Open();
	LoadSample();
	Command(ID_MAIN_VM_PAUSE);
	// The sample flips at every vertical blank: about 60 a second.
	Pump(std::chrono::milliseconds(2200));
	// Read before the machine is paused, so that the text belongs to a second in which it ran.
	const std::wstring text = StatusText(1);
	Command(ID_MAIN_VM_PAUSE);
	std::wsmatch match;
	// The match keeps iterators into the text, so the text must be a variable that outlives it,
	// not a temporary.
	ASSERT_TRUE(std::regex_match(text, match, std::wregex(L"([0-9]+) fps"))) << Framework::WideToMultiByte(text);
	// Compared with 0 and not with 60, as the rate reached depends on the computer running the
	// test.
	EXPECT_GT(std::stoi(match[1].str()), 0);
	// The sample sized the output window to its display.
	const auto output = m_window->GetOutputWindow().GetClientRect();
	EXPECT_EQ(640, output.Width());
	EXPECT_EQ(448, output.Height());
}

TEST_F(MainWindowMistypedPreferenceTest, DefaultsApplyWhateverTypeTheFileGives)
{
	// The child process starts this test from the top and repeats the loop up to its own case,
	// passing over the earlier EXPECT_EXIT lines. It also repeats their writes, but the last file
	// written before RunCase is the one for its case.
	for(const MISTYPED_PREFERENCE& preference : g_mistypedPreferences)
	{
		const std::string entry = std::string("<Preference Name=\"") + preference.name + "\" Type=\"" +
		                          preference.type + "\" Value=\"" + preference.value + "\" />";
		// The file holds this single preference, so the others are missing and come from their
		// declarations.
		TestSupport::WriteFile(m_configPath, "<?xml version=\"1.0\"?><Config>" + entry + "</Config>");
		// RunCase ends the child with exit code 0 if no check failed. The child leaves through
		// exit and does not reach TearDown, so restoring the saved file is left to the parent.
		EXPECT_EXIT(RunCase(preference), ::testing::ExitedWithCode(0), "") << entry;
		// Written back at exit as it was read.
		EXPECT_NE(std::string::npos, TestSupport::ReadFile(m_configPath).find(entry)) << entry;
	}
}

TEST_F(MainWindowTest, DialogCommandsOpenTheirWindowsPausingOnlyForTheSettings)
{
	CAppConfig::GetInstance().FindBooleanPreference("ui.pausewhenfocuslost")->SetValue(false);
	Open();
	LoadSample();
	Command(ID_MAIN_VM_PAUSE);
	ASSERT_EQ(CVirtualMachine::RUNNING, m_machine->GetStatus());
	// The three settings windows need the machine paused while they are open; the two help windows
	// leave it running.
	const struct
	{
		unsigned int command;
		const wchar_t* className;
		const wchar_t* title;
		CVirtualMachine::STATUS statusWhileOpen;
	} dialogs[] = {
	    {ID_MAIN_OPTIONS_RENDERER, L"RendererSettingsWnd", L"Renderer Settings", CVirtualMachine::PAUSED},
	    {ID_MAIN_OPTIONS_CONTROLLER, L"ContollerSettingsWnd", L"Controller Settings", CVirtualMachine::PAUSED},
	    {ID_MAIN_OPTIONS_VFSMANAGER, L"VFSManagerWnd", L"Virtual File System Manager", CVirtualMachine::PAUSED},
	    {ID_MAIN_HELP_SYSINFO, L"SysInfoWnd", L"System Information", CVirtualMachine::RUNNING},
	    {ID_MAIN_HELP_ABOUT, L"AboutWnd", L"About Tarvex!", CVirtualMachine::RUNNING},
	};
	for(const auto& dialog : dialogs)
	{
		std::wstring title;
		// Empty until the window has been seen, so a dialog that did not open is told apart from
		// one with the wrong status.
		std::optional<CVirtualMachine::STATUS> status;
		// Begins as true, so that the check below fails if the window was not reached.
		bool parentEnabled = true;
		// Has to exist before the command is sent: the command returns only after the dialog has
		// been closed, and this is what closes it.
		TestSupport::CUserActor actor(dialog.className,
		                              [&](HWND window)
		                              {
			                              title = Framework::Win32::CWindow::GetClassPtr(window)->GetText();
			                              status = m_machine->GetStatus();
			                              parentEnabled = IsWindowEnabled(*m_window) != FALSE;
			                              SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
			                              return true;
		                              });
		Command(dialog.command);
		EXPECT_TRUE(actor.IsDone()) << Framework::WideToMultiByte(dialog.title);
		EXPECT_EQ(dialog.title, title);
		ASSERT_TRUE(status.has_value());
		EXPECT_EQ(dialog.statusWhileOpen, *status) << Framework::WideToMultiByte(dialog.title);
		EXPECT_FALSE(parentEnabled);
		// The settings windows must have resumed the machine and the help windows must have left
		// it alone, so each round starts with it running.
		EXPECT_EQ(CVirtualMachine::RUNNING, m_machine->GetStatus()) << Framework::WideToMultiByte(dialog.title);
		EXPECT_TRUE(IsWindowEnabled(*m_window));
	}
	Command(ID_MAIN_VM_PAUSE);
}

TEST_F(MainWindowTest, RendererReportShowsWhatMesaOffers)
{
	Open();
	std::vector<std::wstring> rows;
	TestSupport::CUserActor actor(L"RendererSettingsWnd",
	                              [&](HWND window)
	                              {
		                              HWND list = FindWindowExW(window, nullptr, WC_LISTVIEWW, nullptr);
		                              const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
		                              for(int row = 0; row < count; row++)
		                              {
			                              std::wstring text;
			                              // Joins the two columns into one text, such as
			                              // "glBlendColor function=Present", so that a whole row
			                              // is compared at once.
			                              for(int column = 0; column < 2; column++)
			                              {
				                              wchar_t buffer[128] = {};
				                              LVITEMW item = {};
				                              item.iSubItem = column;
				                              item.pszText = buffer;
				                              item.cchTextMax = 128;
				                              SendMessageW(list, LVM_GETITEMTEXTW, row,
				                                           reinterpret_cast<LPARAM>(&item));
				                              text += (column ? L"=" : L"") + std::wstring(buffer);
			                              }
			                              rows.push_back(text);
		                              }
		                              // Closes the dialog once its rows are copied, which lets the
		                              // command below return.
		                              SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
		                              return true;
	                              });
	Command(ID_MAIN_OPTIONS_RENDERER);
	// Mesa has no paletted textures (wglGetProcAddress gives no glColorTableEXT).
	const std::vector<std::wstring> expected = {
	    L"GL_UNSIGNED_SHORT_1_5_5_5_REV texture format=Present",
	    L"glBlendColor function=Present",
	    L"glBlendEquation function=Present",
	    L"glColorTable function=Absent",
	    L"glFogCoordf function=Present",
	};
	// Compares the order and number of the rows too, so a row added to the report fails here.
	EXPECT_EQ(expected, rows);
}

TEST_F(MainWindowTest, DiscImageBoundInTheManagerBootsWithBootCdrom0)
{
	const std::filesystem::path image = m_folder.Path() / "sample.iso";
	MachineTestSupport::WriteBytes(image, g_sampleDisc, g_sampleDisc_SIZE);
	CScriptedUserInteraction user;
	Open();
	{
		// The manager is opened directly, not through its menu command, so the test can reach its
		// list and buttons. The scope destroys it before the boot.
		CVFSManagerWnd manager(*m_window);
		TestSupport::CUserActor actor(L"CdromSelectionWnd",
		                              [&](HWND window)
		                              {
			                              auto selection = dynamic_cast<CCdromSelectionWnd*>(
			                                  Framework::Win32::CWindow::GetClassPtr(window));
			                              // Queued before the click, because the browse button
			                              // asks for the file while the click is still being
			                              // handled.
			                              user.AnswerOpenFile(image.wstring());
			                              SendMessageW(selection->GetBrowseButton(), BM_CLICK, 0, 0);
			                              SendMessageW(selection->GetOkButton(), BM_CLICK, 0, 0);
			                              return true;
		                              });
		auto& list = manager.GetDeviceList();
		// The row is selected first, since the notification sent below carries no item of its own.
		list.SetSelection(list.FindItemData(CVFSManagerWnd::DEVICE_CDROM0));
		// Stands in for the list's own double-click notification: the sender's handle, a control
		// id of 0 and the code. The selection window it opens is dealt with by the actor above.
		NMHDR header = {list.m_hWnd, 0, static_cast<UINT>(NM_DBLCLK)};
		SendMessageW(manager, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
		ASSERT_TRUE(actor.IsDone());
		// Confirms the manager too; the chosen path is looked up in the preferences after that.
		SendMessageW(manager.GetOkButton(), BM_CLICK, 0, 0);
	}
	EXPECT_EQ(Framework::WideToMultiByte(image.wstring()),
	          CAppConfig::GetInstance().FindStringPreference(PREF_PS2_CDROM0_PATH)->GetValue());

	testing::internal::CaptureStdout();
	Command(ID_MAIN_FILE_BOOTCDROM);
	testing::internal::GetCapturedStdout();
	// The message part is evaluated only when the check fails, so the first box is not accessed
	// while the list is empty.
	EXPECT_TRUE(user.GetMessageBoxes().empty()) << Framework::WideToMultiByte(user.GetMessageBoxes()[0].text);
	// Unlike loading an executable, which leaves the machine paused, booting the disc sets it
	// running.
	EXPECT_EQ(CVirtualMachine::RUNNING, m_machine->GetStatus());
	const std::wstring status = StatusText(0);
	// The pattern leaves room around the file name for whatever the disc's boot path adds to it.
	EXPECT_TRUE(std::regex_match(status, std::wregex(L"Loaded executable '.*SAMPLE\\.ELF.*' from cdrom0\\.")))
	    << Framework::WideToMultiByte(status);
	Command(ID_MAIN_VM_PAUSE);
	// The store outlives this test, while the image goes with the temporary folder, so its path is
	// not left for later tests.
	CAppConfig::GetInstance().FindStringPreference(PREF_PS2_CDROM0_PATH)->SetValue("");
}
