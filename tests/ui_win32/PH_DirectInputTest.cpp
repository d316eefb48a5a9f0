/*
 * Tests the DirectInput pad handler with real key input, from the keyboard to the pad listener.
 * The fixture binds Z to the cross button, and a recording listener logs each press and release
 * and notes whether it was given the expected memory. Keys come from SendInput or from xdotool,
 * and reports appear as the handler is updated. The handler runs on the test's thread, on a thread
 * of its own or inside the whole machine, while the window's thread keeps pumping messages.
 * Further tests cover GUID text, device descriptions and the settings dialog.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "RecordingPadListener.h"
#include "SimulatedInput.h"
#include "framework/Config.h"
#include "framework/win32/SettingsDialogProvider.h"
#include "ps2/PS2VM.h"
#include "tests/TestSupport.h"
#include "tests/Xdotool.h"
#include "tests/framework/win32/TestWindow.h"
#include "ui_win32/ControllerSettingsWnd.h"
#include "ui_win32/PH_DirectInput.h"

using PS2::CControllerInfo;

namespace
{
	// The same number serves as the DirectInput key in the binding and as the scan code given to
	// SendInput, so both name one key.
	const uint32_t DIK_CODE_Z = 44;
	typedef std::vector<std::string> Log;

	// Its contents don't matter. The listener compares the address it receives with this one,
	// which shows that Update passes the memory through.
	uint8_t g_ram[16];

	bool IsWine()
	{
		// Wine's ntdll exports this function and Windows' doesn't, so finding it tells the two
		// apart.
		return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
	}

	// Handles what is already queued and returns without waiting, so it can be called from polling
	// loops.
	void PumpMessages()
	{
		MSG message;
		while(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
		{
			TranslateMessage(&message);
			DispatchMessageW(&message);
		}
	}

	LRESULT CALLBACK TestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
	{
		return DefWindowProcW(window, message, wParam, lParam);
	}

	// A shown top-level window of the test runner, standing for the main
	// window the pad handler is made for.
	class CInputWindow
	{
	public:
		CInputWindow()
		{
			WNDCLASSW windowClass = {};
			windowClass.lpfnWndProc = &TestWindowProc;
			windowClass.hInstance = GetModuleHandleW(nullptr);
			windowClass.lpszClassName = L"TarvexInputTestWindow";
			// The class stays registered after a window is destroyed. In a later test of the same
			// process this call fails, and CreateWindowW uses the earlier registration, which has
			// the same procedure.
			RegisterClassW(&windowClass);
			m_window = CreateWindowW(L"TarvexInputTestWindow", L"Tarvex input test", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
			                         0, 0, 320, 240, nullptr, nullptr, windowClass.hInstance, nullptr);
			PumpMessages();
		}
		~CInputWindow()
		{
			DestroyWindow(m_window);
			PumpMessages();
		}
		HWND Get() const
		{
			return m_window;
		}

	private:
		HWND m_window = nullptr;
	};

	// Each pair is a scan code and whether the key goes down. The whole batch goes into one
	// SendInput call, so other input can't slip in between the events.
	void SendScanCodes(const std::vector<std::pair<WORD, bool>>& keys)
	{
		std::vector<INPUT> inputs;
		for(const auto& key : keys)
		{
			INPUT input = {};
			input.type = INPUT_KEYBOARD;
			input.ki.wScan = key.first;
			input.ki.dwFlags = KEYEVENTF_SCANCODE | (key.second ? 0 : KEYEVENTF_KEYUP);
			inputs.push_back(input);
		}
		SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
	}

	class PH_DirectInputTest : public ::testing::Test
	{
	protected:
		PH_DirectInputTest()
		    : m_config(m_folder.Path() / "Config.xml")
		    , m_input(m_config)
		{
			m_input.SetBinding(CControllerInfo::CROSS, CInputConfig::BINDINGINFO{GUID_SysKeyboard, DIK_CODE_Z});
			m_listener.ram = g_ram;
		}

		// Runs vertical blanks (and this thread's messages) until the
		// listener holds count reports or the key events never came.
		Log UpdateUntil(CPadHandler& handler, size_t count)
		{
			auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
			while(m_listener.GetCount() < count && std::chrono::steady_clock::now() < deadline)
			{
				PumpMessages();
				handler.Update(g_ram);
				Sleep(10);
			}
			EXPECT_FALSE(m_listener.wrongRam);
			// Take empties the log, so a second call returns just the reports that came later.
			return m_listener.Take();
		}

		TestSupport::CTempDirectory m_folder;
		Framework::CConfig m_config;
		CInputConfig m_input;
		CInputWindow m_window;
		TestSupport::CRecordingPadListener m_listener;
	};
}

TEST(DirectInputGuidTest, SystemKeyboardText)
{
	EXPECT_TRUE(GuidEquals(TestSupport::SysKeyboardGuid(), GUID_SysKeyboard));
	EXPECT_EQ("6F1D2B61-D5A0-11CF-BFC7-444553540000", GuidToString(GUID_SysKeyboard));
	// Writing the GUID as text and reading it back must give the same GUID.
	EXPECT_TRUE(GuidEquals(GUID_SysKeyboard, ReadGuid(GuidToString(GUID_SysKeyboard))));
}

// The machine's way: the handler is built and updated on the emulation
// thread while the window's thread pumps its messages. xdotool focuses the
// window and types Z.
TEST_F(PH_DirectInputTest, KeyTypedWithXdotoolPressesAndReleasesCross)
{
	if(!IsWine())
	{
		GTEST_SKIP() << "xdotool needs Wine's X11 side";
	}
	// These flags are shared by both threads: ready lets this thread go on once the handler is set
	// up, and stop ends the other thread's loop early.
	std::atomic<bool> ready(false);
	std::atomic<bool> stop(false);
	std::string failure;
	HWND window = m_window.Get();
	std::thread emulation(
	    [&]()
	    {
		    try
		    {
			    CPH_DirectInput handler(window, m_input);
			    handler.InsertListener(&m_listener);
			    // One update before ready is set, so the key is typed only after the handler has
			    // been through a full update.
			    handler.Update(g_ram);
			    ready = true;
			    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
			    while(!stop && m_listener.GetCount() < 2 && std::chrono::steady_clock::now() < deadline)
			    {
				    handler.Update(g_ram);
				    Sleep(10);
			    }
		    }
		    catch(const std::exception& error)
		    {
			    // An exception must not leave the thread, as that would end the whole test
			    // program. Its text is kept for the assertion after the join.
			    failure = error.what();
		    }
		    // Set again for the path through the catch block. Without it, a handler that fails to
		    // start would leave the test's thread waiting forever.
		    ready = true;
	    });
	while(!ready)
	{
		PumpMessages();
		Sleep(5);
	}
	bool started = failure.empty() && TestSupport::XdotoolOnWindow(m_window.Get(), "key z");
	if(!started)
	{
		// With no key on its way, the thread would otherwise wait out its 20 seconds before the
		// join.
		stop = true;
	}
	while(m_listener.GetCount() < 2 && !stop)
	{
		PumpMessages();
		Sleep(5);
		// A wait of zero just asks whether the thread has ended, by its deadline or by an
		// exception. This loop has no time limit of its own and would otherwise never finish if
		// the reports didn't come.
		if(WaitForSingleObject(reinterpret_cast<HANDLE>(emulation.native_handle()), 0) == WAIT_OBJECT_0)
		{
			break;
		}
	}
	emulation.join();
	ASSERT_EQ("", failure);
	ASSERT_TRUE(started) << "xdotool didn't start";
	EXPECT_FALSE(m_listener.wrongRam);
	// Another test on the display may type too: the first two reports are
	// this key's.
	Log log = m_listener.Take();
	// This also lengthens a log that is too short. Missing reports become empty strings, and the
	// comparison fails in the usual way.
	log.resize(2);
	EXPECT_EQ((Log{"0 cross down", "0 cross up"}), log);
}

// Five taps are ten changes; Wine's buffer keeps nine and drops the last
// release, which the device's state gives back.
TEST_F(PH_DirectInputTest, TapsBeyondTheBufferEndReleased)
{
	CPH_DirectInput handler(m_window.Get(), m_input);
	handler.InsertListener(&m_listener);
	handler.Update(g_ram);
	// Drops whatever the first update reported, so the count below starts from zero.
	m_listener.Take();

	std::vector<std::pair<WORD, bool>> keys;
	for(int i = 0; i < 5; i++)
	{
		keys.push_back({DIK_CODE_Z, true});
		keys.push_back({DIK_CODE_Z, false});
	}
	SendScanCodes(keys);
	// About 200 ms of pumping without updating the handler. All the taps arrive before the buffer
	// is read, which is what makes it overflow.
	for(int i = 0; i < 20; i++)
	{
		PumpMessages();
		Sleep(10);
	}
	Log log = UpdateUntil(handler, 10);
	ASSERT_FALSE(log.empty());
	EXPECT_EQ("0 cross down", log.front());
	EXPECT_EQ("0 cross up", log.back());
	EXPECT_EQ(10U, log.size());
	// And nothing is left over.
	for(int i = 0; i < 5; i++)
	{
		// The recovered release must be reported once. If the handler didn't remember the new
		// state, further updates would repeat it.
		handler.Update(g_ram);
	}
	EXPECT_EQ(Log{}, m_listener.Take());
}

TEST_F(PH_DirectInputTest, ManagerDescribesTheKeyboard)
{
	CPH_DirectInput handler(m_window.Get(), m_input);
	DirectInput::CManager& manager = handler.GetManager();
	DIDEVICEINSTANCEW device = {};
	// A null target and an unknown device are both refused by returning false.
	EXPECT_FALSE(manager.GetDeviceInfo(GUID_SysKeyboard, nullptr));
	EXPECT_FALSE(manager.GetDeviceInfo(TestSupport::JoystickGuid(), &device));
	ASSERT_TRUE(manager.GetDeviceInfo(GUID_SysKeyboard, &device));
	// The structure was passed in zeroed, so the manager filled in the size. 1100 is the full wide
	// version: 40 bytes of header, two names of 260 characters (1040), and 20 for the last GUID
	// and the usage fields.
	EXPECT_EQ(1100U, device.dwSize);
	EXPECT_TRUE(GuidEquals(GUID_SysKeyboard, device.guidInstance));
	DIDEVICEOBJECTINSTANCEW object = {};
	EXPECT_FALSE(manager.GetDeviceObjectInfo(GUID_SysKeyboard, DIK_CODE_Z, nullptr));
	ASSERT_TRUE(manager.GetDeviceObjectInfo(GUID_SysKeyboard, DIK_CODE_Z, &object));
	EXPECT_EQ(576U, object.dwSize);
	EXPECT_EQ(DIK_CODE_Z, object.dwOfs);
	if(IsWine())
	{
		EXPECT_EQ(L"Keyboard: Z", m_input.GetBindingDescription(CControllerInfo::CROSS, manager));
	}
	else
	{
		// Elsewhere the names of the keyboard and the key may differ, so only their presence is
		// checked.
		EXPECT_NE(L"", m_input.GetBindingDescription(CControllerInfo::CROSS, manager));
	}
	// The manager found no device for this GUID above, so the binding has an empty description
	// instead of an error.
	m_input.SetBinding(CControllerInfo::CIRCLE, CInputConfig::BINDINGINFO{TestSupport::JoystickGuid(), 0});
	EXPECT_EQ(L"", m_input.GetBindingDescription(CControllerInfo::CIRCLE, manager));
}

TEST_F(PH_DirectInputTest, OffersTheControllerSettingsAsItsDialog)
{
	// GetFactoryFunction returns a function, called at once here. The handler it makes belongs to
	// the caller.
	std::unique_ptr<CPadHandler> handler(CPH_DirectInput::GetFactoryFunction(m_window.Get())());
	ASSERT_NE(nullptr, handler);
	// What the main window looks for on the machine's pad handler.
	auto provider = dynamic_cast<CSettingsDialogProvider*>(handler.get());
	ASSERT_NE(nullptr, provider);
	{
		auto dialog = provider->CreateSettingsDialog(m_window.Get());
		ASSERT_NE(nullptr, dynamic_cast<CControllerSettingsWnd*>(dialog.get()));
		EXPECT_EQ(L"Controller Settings", dialog->GetText());
	}
	EXPECT_TRUE(IsWindowEnabled(m_window.Get()));
	// Set up before the dialog is run, because that call doesn't return until someone closes the
	// window. The actor plays that user.
	TestSupport::CUserActor actor(L"ContollerSettingsWnd",
	                              [](HWND window)
	                              {
		                              SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
		                              return true;
	                              });
	EXPECT_TRUE(CSettingsDialogProvider::RunSettingsDialog(provider, m_window.Get()));
	EXPECT_TRUE(actor.IsDone());
	// The handler must still accept updates after its dialog has come and gone.
	handler->Update(g_ram);
}

// The whole way the main window will take: the machine runs the factory on
// its emulation thread and updates the handler at every vertical blank
// while the kernel's idle loop runs.
TEST_F(PH_DirectInputTest, MachineUpdatesItAtEveryVerticalBlank)
{
	if(!IsWine())
	{
		GTEST_SKIP() << "xdotool needs Wine's X11 side";
	}
	auto machine = std::make_unique<CPS2VM>();
	// Keeps what the machine prints out of the test's output until GetCapturedStdout ends the
	// capture.
	testing::internal::CaptureStdout();
	machine->Initialize();
	machine->CreatePadHandler(CPH_DirectInput::GetFactoryFunction(m_window.Get()));
	// The machine owns the handler. This pointer is borrowed and is no longer valid after
	// DestroyPadHandler.
	auto handler = dynamic_cast<CPH_DirectInput*>(machine->GetPadHandler());
	ASSERT_NE(nullptr, handler);
	// The program's own configuration, with Z on cross; the machine is
	// paused, so nothing reads it meanwhile.
	CInputConfig::GetInstance().SetBinding(CControllerInfo::CROSS,
	                                       CInputConfig::BINDINGINFO{GUID_SysKeyboard, DIK_CODE_Z});
	// The machine updates the handler with its own memory, so the listener must expect that
	// address and not g_ram.
	m_listener.ram = machine->GetRam();
	handler->InsertListener(&m_listener);
	// Set while the machine is paused, so that Resume starts from this address.
	machine->GetEeContext().state.pc = 0x1FC03100;
	machine->Resume();

	bool started = TestSupport::XdotoolOnWindow(m_window.Get(), "key z");
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	while(started && m_listener.GetCount() < 2 && std::chrono::steady_clock::now() < deadline)
	{
		PumpMessages();
		Sleep(10);
	}
	// The machine is stopped and taken apart before the assertions, since a failed ASSERT returns
	// from the test at once. The log is also read only after the emulation has stopped adding to
	// it.
	machine->Pause();
	machine->DestroyPadHandler();
	machine->Destroy();
	testing::internal::GetCapturedStdout();
	ASSERT_TRUE(started) << "xdotool didn't start";
	EXPECT_FALSE(m_listener.wrongRam);
	Log log = m_listener.Take();
	log.resize(2);
	EXPECT_EQ((Log{"0 cross down", "0 cross up"}), log);
}
