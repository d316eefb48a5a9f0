#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>
#include "g_padWatcher.h"
#include "g_sampleElf.h"
#include "framework/PathUtils.h"
#include "framework/StringConversion.h"
#include "ps2/AppConfig.h"
#include "tests/TestSupport.h"
#include "tests/Xdotool.h"
#include "tests/XvfbScreen.h"
#include "tests/ps2/MachineTestSupport.h"
#include "ui_win32/resource.h"

// Tarvex.exe itself, started like a user would, watched from outside: its
// window texts through the window messages any process may send, its
// picture from the X server's frame buffer, its files once it has ended.
namespace
{
	using namespace std::chrono_literals;

	std::wstring ToWindowsPath(const char* unixPath)
	{
		std::wstring path = L"Z:" + Framework::MultiByteToWide(unixPath);
		for(auto& character : path)
		{
			if(character == L'/')
			{
				character = L'\\';
			}
		}
		return path;
	}

	template <typename Condition> bool WaitFor(Condition condition, std::chrono::milliseconds timeout)
	{
		auto end = std::chrono::steady_clock::now() + timeout;
		while(std::chrono::steady_clock::now() < end)
		{
			if(condition())
			{
				return true;
			}
			std::this_thread::sleep_for(50ms);
		}
		return condition();
	}

	struct FIND_WINDOW
	{
		DWORD processId;
		HWND window;
	};

	BOOL CALLBACK FindProcessMainWindow(HWND window, LPARAM parameter)
	{
		auto* find = reinterpret_cast<FIND_WINDOW*>(parameter);
		DWORD processId = 0;
		GetWindowThreadProcessId(window, &processId);
		wchar_t className[64] = {};
		GetClassNameW(window, className, 64);
		if(processId == find->processId && std::wstring(className) == L"MainWindow" && IsWindowVisible(window))
		{
			find->window = window;
			return FALSE;
		}
		return TRUE;
	}

	class TarvexExeTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			MachineTestSupport::WriteBytes(m_folder.Path() / "sample.elf", g_sampleElf, g_sampleElf_SIZE);
			m_configPath = CAppConfig::GetBasePath() / "Config.xml";
			std::error_code error;
			std::filesystem::remove(m_configPath, error);
		}

		void TearDown() override
		{
			if(m_process.hProcess)
			{
				if(WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT)
				{
					TerminateProcess(m_process.hProcess, 1);
					WaitForSingleObject(m_process.hProcess, 10000);
				}
				CloseHandle(m_process.hThread);
				CloseHandle(m_process.hProcess);
			}
			// The test programs after this one find no settings of ours.
			std::error_code error;
			std::filesystem::remove(m_configPath, error);
		}

		void Start(const std::wstring& arguments)
		{
			std::wstring commandLine = L"\"" + ToWindowsPath(TARVEX_EXE_PATH) + L"\"";
			if(!arguments.empty())
			{
				commandLine += L" " + arguments;
			}
			STARTUPINFOW startup = {};
			startup.cb = sizeof(startup);
			const std::wstring folder = m_folder.Path().wstring();
			// The diagnostic lines stay on this test's output.
			SetEnvironmentVariableW(L"TARVEX_INHERIT_STDOUT", L"1");
			ASSERT_TRUE(CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
			                           &startup, &m_process))
			    << GetLastError();
			FIND_WINDOW find = {m_process.dwProcessId, nullptr};
			ASSERT_TRUE(WaitFor(
			    [&]()
			    {
				    EnumWindows(&FindProcessMainWindow, reinterpret_cast<LPARAM>(&find));
				    return find.window != nullptr;
			    },
			    30s));
			m_window = find.window;
			m_statusBar = FindWindowExW(m_window, nullptr, STATUSCLASSNAMEW, nullptr);
			m_output = FindWindowExW(m_window, nullptr, L"COutputWnd", nullptr);
			ASSERT_NE(nullptr, m_statusBar);
			ASSERT_NE(nullptr, m_output);
		}

		// The status bar answers into a buffer in its own process.
		std::wstring StatusText(unsigned int part)
		{
			const SIZE_T size = 256 * sizeof(wchar_t);
			void* remote = VirtualAllocEx(m_process.hProcess, nullptr, size, MEM_COMMIT, PAGE_READWRITE);
			if(!remote)
			{
				return L"<no buffer>";
			}
			wchar_t text[256] = {};
			WriteProcessMemory(m_process.hProcess, remote, text, size, nullptr);
			SendMessageW(m_statusBar, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(remote));
			ReadProcessMemory(m_process.hProcess, remote, text, size, nullptr);
			VirtualFreeEx(m_process.hProcess, remote, 0, MEM_RELEASE);
			text[255] = 0;
			return text;
		}

		std::wstring Title()
		{
			wchar_t text[256] = {};
			GetWindowTextW(m_window, text, 256);
			return text;
		}

		void Quit()
		{
			PostMessageW(m_window, WM_COMMAND, MAKEWPARAM(ID_MAIN_FILE_EXIT, 0), 0);
			ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(m_process.hProcess, 30000));
			DWORD exitCode = 1;
			GetExitCodeProcess(m_process.hProcess, &exitCode);
			EXPECT_EQ(0u, exitCode);
		}

		TestSupport::CTempDirectory m_folder;
		std::filesystem::path m_configPath;
		PROCESS_INFORMATION m_process = {};
		HWND m_window = nullptr;
		HWND m_statusBar = nullptr;
		HWND m_output = nullptr;
	};

	uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b)
	{
		return (r << 16) | (g << 8) | b;
	}
}

TEST_F(TarvexExeTest, StartsWithTheVersionAndWritesItsSettingsAtExit)
{
	Start(L"");
	EXPECT_EQ(L"Tarvex!", Title());
	EXPECT_TRUE(std::regex_match(Framework::WideToMultiByte(StatusText(0)),
	                             std::regex("Tarvex! v0\\.26 - [A-Z][a-z]{2} [ 123][0-9] [0-9]{4}")))
	    << Framework::WideToMultiByte(StatusText(0));
	EXPECT_EQ(L"0 fps", StatusText(1));
	Quit();

	// The input configuration's defaults among the settings written at exit.
	ASSERT_TRUE(std::filesystem::exists(m_configPath));
	const std::string config = TestSupport::ReadFile(m_configPath);
	size_t inputPreferences = 0;
	for(size_t at = config.find("Name=\"input."); at != std::string::npos; at = config.find("Name=\"input.", at + 1))
	{
		inputPreferences++;
	}
	EXPECT_EQ(54u, inputPreferences);
	EXPECT_NE(std::string::npos, config.find("Name=\"ui.pausewhenfocuslost\""));
}

// "-cdrom0" boots the disc image the settings bind: its SYSTEM.CNF names
// the executable, which gives the title.
TEST_F(TarvexExeTest, BootsTheBoundDiscFromTheCommandLine)
{
	Framework::CreatePathDirectories(m_configPath.parent_path());
	TestSupport::WriteFile(m_configPath, "<?xml version=\"1.0\"?><Config><Preference Name=\"ps2.cdrom0.path\" "
	                                     "Type=\"string\" Value=\"" +
	                                         Framework::WideToMultiByte(ToWindowsPath(g_bootDisc_PATH)) +
	                                         "\"/></Config>");
	Start(L"-cdrom0");
	EXPECT_EQ(L"Tarvex! - [ TEST.ELF;1 ]", Title());
	EXPECT_EQ(L"Loaded executable 'TEST.ELF;1' from cdrom0.", StatusText(0));
	Quit();
}

TEST_F(TarvexExeTest, RunsTheSampleFromTheCommandLine)
{
	// Keeps running whatever else takes the focus meanwhile.
	Framework::CreatePathDirectories(m_configPath.parent_path());
	TestSupport::WriteFile(m_configPath, "<?xml version=\"1.0\"?><Config><Preference Name=\"ui.pausewhenfocuslost\" "
	                                     "Type=\"boolean\" Value=\"false\"/></Config>");
	Start(L"sample.elf");
	EXPECT_EQ(L"Tarvex! - [ sample.elf ]", Title());
	EXPECT_EQ(L"Loaded executable 'sample.elf'.", StatusText(0));

	// Loaded, the machine waits for the user to start it.
	PostMessageW(m_window, WM_COMMAND, MAKEWPARAM(ID_MAIN_VM_PAUSE, 0), 0);
	ASSERT_TRUE(WaitFor([&]() { return StatusText(0) == L"Virtual Machine resumed."; }, 10s));
	std::this_thread::sleep_for(2200ms);
	std::wsmatch match;
	const std::wstring fps = StatusText(1);
	ASSERT_TRUE(std::regex_match(fps, match, std::wregex(L"([0-9]+) fps"))) << Framework::WideToMultiByte(fps);
	EXPECT_GT(std::stoi(match[1].str()), 0);

	// The output window took the sample's display size, the main window
	// fits around it.
	RECT output = {};
	GetClientRect(m_output, &output);
	EXPECT_EQ(640, output.right);
	EXPECT_EQ(448, output.bottom);

	POINT origin = {0, 0};
	ClientToScreen(m_output, &origin);
	TestSupport::CXvfbScreen screen;
	ASSERT_TRUE(screen.Read()) << "no Xvfb frame buffer";
	ASSERT_LE(static_cast<uint32_t>(origin.x + 640), screen.GetWidth());
	ASSERT_LE(static_cast<uint32_t>(origin.y + 448), screen.GetHeight());
	auto at = [&](int x, int y) { return screen.At(origin.x + x, origin.y + y); };
	// The background is (0x10, 0x20, 0x40) at half intensity: doubled.
	const uint32_t background = Rgb(0x20, 0x40, 0x80);
	EXPECT_EQ(background, at(10, 10));
	EXPECT_EQ(background, at(630, 440));
	EXPECT_EQ(background, at(10, 440));
	// Wherever the moving shapes are, the red sprite (128 x 128) lies in rows
	// 64 to 191 and the checkered textured sprite in rows 288 to 415.
	unsigned int red = 0;
	for(int y = 64; y < 192; y++)
	{
		for(int x = 0; x < 640; x++)
		{
			red += at(x, y) == Rgb(0xFF, 0, 0);
		}
	}
	EXPECT_GT(red, 128u * 64u);
	EXPECT_LE(red, 128u * 128u + 2000u);
	unsigned int yellow = 0;
	unsigned int blue = 0;
	for(int y = 288; y < 416; y++)
	{
		for(int x = 0; x < 640; x++)
		{
			yellow += at(x, y) == Rgb(0xFF, 0xFF, 0);
			blue += at(x, y) == Rgb(0, 0, 0xFF);
		}
	}
	EXPECT_NEAR(128 * 64, static_cast<int>(yellow), 128 * 8);
	EXPECT_NEAR(128 * 64, static_cast<int>(blue), 128 * 8);
	Quit();
}

TEST_F(TarvexExeTest, StartsWhateverTypeTheFileGivesAPreference)
{
	// A hand-edited file may give the focus setting another type: the file's
	// entry stays as it is and the window falls back on its default.
	const std::string entry = "<Preference Name=\"ui.pausewhenfocuslost\" Type=\"integer\" Value=\"1\" />";
	Framework::CreatePathDirectories(m_configPath.parent_path());
	TestSupport::WriteFile(m_configPath, "<?xml version=\"1.0\"?><Config>" + entry + "</Config>");
	ASSERT_NO_FATAL_FAILURE(Start(L""));
	EXPECT_EQ(L"Tarvex!", Title());
	EXPECT_TRUE(IsWindowVisible(m_window));
	EXPECT_EQ(L"0 fps", StatusText(1));

	// The command that stores the setting, twice, and the window lives on.
	for(int i = 0; i < 2; i++)
	{
		DWORD_PTR result = 0;
		EXPECT_NE(0, SendMessageTimeoutW(m_window, WM_COMMAND, MAKEWPARAM(ID_MAIN_VM_PAUSEFOCUS, 0), 0,
		                                 SMTO_ABORTIFHUNG, 10000, &result))
		    << i;
	}
	EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(m_process.hProcess, 0));
	EXPECT_EQ(L"0 fps", StatusText(1));
	Quit();

	EXPECT_NE(std::string::npos, TestSupport::ReadFile(m_configPath).find(entry))
	    << TestSupport::ReadFile(m_configPath);
}

// Z, bound to cross in the settings (the system keyboard's DIK_Z, 44), held
// down through xdotool on the window:
// at the vertical blanks while it is held the EE program finds bit 0x40 of
// its live record's byte 3 clear, and set again once Z is released. The
// program tells what it saw in ps2_stdout.txt.
TEST_F(TarvexExeTest, AHeldKeyReachesTheGuestsPadRecord)
{
	MachineTestSupport::WriteBytes(m_folder.Path() / "padwatch.elf", g_padWatcher, g_padWatcher_SIZE);
	Framework::CreatePathDirectories(m_configPath.parent_path());
	TestSupport::WriteFile(m_configPath,
	                       "<?xml version=\"1.0\"?><Config>"
	                       "<Preference Name=\"ui.pausewhenfocuslost\" Type=\"boolean\" Value=\"false\"/>"
	                       "<Preference Name=\"iop.fileio.stdlogging\" Type=\"boolean\" Value=\"true\"/>"
	                       "<Preference Name=\"input.cross.bindingtype\" Type=\"integer\" Value=\"1\"/>"
	                       "<Preference Name=\"input.cross.simplebinding.device\" Type=\"string\" "
	                       "Value=\"6F1D2B61-D5A0-11CF-BFC7-444553540000\"/>"
	                       "<Preference Name=\"input.cross.simplebinding.id\" Type=\"integer\" Value=\"44\"/>"
	                       "</Config>");
	Start(L"padwatch.elf");
	EXPECT_EQ(L"Loaded executable 'padwatch.elf'.", StatusText(0));
	PostMessageW(m_window, WM_COMMAND, MAKEWPARAM(ID_MAIN_VM_PAUSE, 0), 0);
	ASSERT_TRUE(WaitFor([&]() { return StatusText(0) == L"Virtual Machine resumed."; }, 10s));

	const auto log = m_folder.Path() / "ps2_stdout.txt";
	auto logIs = [&](const char* text)
	{
		std::error_code error;
		return std::filesystem::exists(log, error) && TestSupport::ReadFile(log) == text;
	};
	ASSERT_TRUE(WaitFor([&]() { return logIs("ready\n"); }, 30s)) << TestSupport::ReadFile(log);
	ASSERT_TRUE(TestSupport::XdotoolOnWindow(m_window, "keydown z")) << "xdotool didn't start";
	bool down = WaitFor([&]() { return logIs("ready\ncross down\n"); }, 30s);
	// Released whatever happened, so that no key stays down on the display.
	ASSERT_TRUE(TestSupport::XdotoolOnWindow(m_window, "keyup z")) << "xdotool didn't start";
	ASSERT_TRUE(down) << TestSupport::ReadFile(log);
	EXPECT_TRUE(WaitFor([&]() { return logIs("ready\ncross down\ncross up\n"); }, 30s)) << TestSupport::ReadFile(log);
	Quit();
}
