/*
 * Drives the controller settings window and its capture window with simulated devices. A test
 * changes a device's state, then sends a timer message by hand, and only then does the window read
 * the events and update its list or bind an input. The fixture holds the event source, the input
 * configuration and the config file that the windows work on, so the tests can compare what the
 * list shows, what is bound and what is stored. Where a modal loop runs, an actor created
 * beforehand plays the user from inside it.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include "SimulatedInput.h"
#include "framework/Config.h"
#include "framework/StringConversion.h"
#include "tests/TestSupport.h"
#include "tests/framework/win32/TestWindow.h"
#include "ui_win32/ControllerSettingsWnd.h"
#include "ui_win32/InputBindingSelectionWindow.h"

using DirectInput::CBufferedDevice;
using Framework::CConfig;
using PS2::CControllerInfo;
using OBJECT_TYPE = DirectInput::CEventSource::OBJECT_TYPE;

namespace
{
	const char* const KEYBOARD_GUID_TEXT = "6F1D2B61-D5A0-11CF-BFC7-444553540000";
	// The joystick record's X axis and first button.
	const uint32_t JOYSTICK_X = 0;
	// Both numbers are byte offsets into DirectInput's joystick state, and they double as the
	// object ids stored in a binding.
	const uint32_t JOYSTICK_BUTTON0 = 48;

	// Members are destroyed in reverse order, so m_input goes before the m_config it was built on,
	// and both go before the folder holding the file.
	class ControllerSettingsWndTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			m_config = std::make_unique<CConfig>(ConfigPath());
			m_input = std::make_unique<CInputConfig>(*m_config);
			m_keyboard =
			    m_source.AddDevice(TestSupport::SysKeyboardGuid(), CBufferedDevice::FORMAT_KEYBOARD, L"Keyboard");
			m_joystick = m_source.AddDevice(TestSupport::JoystickGuid(), CBufferedDevice::FORMAT_JOYSTICK, L"Pad");
			// The types decide what an event may be bound to. Offset 60 gets none, which makes it
			// the unknown object of the capture cases.
			m_source.SetObjectType(TestSupport::JoystickGuid(), JOYSTICK_X, OBJECT_TYPE::AXIS);
			m_source.SetObjectType(TestSupport::JoystickGuid(), JOYSTICK_BUTTON0, OBJECT_TYPE::BUTTON);
			m_source.NameObject(TestSupport::JoystickGuid(), JOYSTICK_X, L"X Axis");
			const struct
			{
				uint32_t key;
				const wchar_t* name;
			} keys[] = {{28, L"Enter"}, {42, L"Left Shift"}, {203, L"Left"}, {205, L"Right"}, {200, L"Up"},
			            {208, L"Down"}, {30, L"A"},          {44, L"Z"},     {31, L"S"},      {45, L"X"}};
			for(const auto& key : keys)
			{
				// The list and the capture label build their texts from these names: key 45 shows
				// as "Keyboard: X".
				m_source.NameObject(TestSupport::SysKeyboardGuid(), key.key, key.name);
			}
		}

		std::filesystem::path ConfigPath() const
		{
			return m_folder.Path() / "Config.xml";
		}

		// Only creates the window, which disables m_parent at once. Unless a test calls DoModal,
		// no loop runs and the messages are sent directly.
		std::unique_ptr<CControllerSettingsWnd> OpenSettings()
		{
			return std::make_unique<CControllerSettingsWnd>(m_parent, m_source, *m_input);
		}

		static void Click(HWND button)
		{
			SendMessageW(button, BM_CLICK, 0, 0);
		}

		// Sending runs the handler before the call returns, so a test needn't wait for a real
		// timer and can check the result on the next line.
		static void Tick(HWND window)
		{
			SendMessageW(window, WM_TIMER, 0, 0);
		}

		// Gives 0xFFFFFFFF for an input without a binding as well as for a binding of another
		// kind, because dynamic_cast yields null for both.
		uint32_t BoundId(CControllerInfo::BUTTON button)
		{
			auto binding = dynamic_cast<const CInputConfig::CSimpleBinding*>(m_input->GetBinding(button));
			return binding ? binding->id : 0xFFFFFFFF;
		}

		// Writes straight to the configuration, bypassing the window. Done before OpenSettings, it
		// is the state that Cancel must bring back.
		void BindKey(CControllerInfo::BUTTON button, uint32_t key)
		{
			m_input->SetBinding(button, CInputConfig::BINDINGINFO{TestSupport::SysKeyboardGuid(), key});
		}

		TestSupport::CTempDirectory m_folder;
		TestSupport::CTestWindow m_parent;
		TestSupport::CSimulatedEventSource m_source;
		std::shared_ptr<TestSupport::CSimulatedDevice> m_keyboard;
		std::shared_ptr<TestSupport::CSimulatedDevice> m_joystick;
		std::unique_ptr<CConfig> m_config;
		std::unique_ptr<CInputConfig> m_input;
	};

	// Capture cases: the button being bound, one event, whether it binds.
	struct CAPTURECASE
	{
		const char* what;
		CControllerInfo::BUTTON button;
		bool joystick;
		uint32_t offset;
		uint32_t value;
		// When true, the capture window must also have closed itself; when false, it must still be
		// open and waiting.
		bool binds;
	};

	// 0.80 of the half range 32768 is 26214 off the centre 32767; 0.85 is
	// 27852.8, so 27853.
	const CAPTURECASE CAPTURE_CASES[] = {
	    {"a key for a stick", CControllerInfo::ANALOG_LEFT_X, false, 44, 0x80, false},
	    {"a deflection of 0.80", CControllerInfo::ANALOG_LEFT_X, true, JOYSTICK_X, 32767 + 26214, false},
	    {"0.85 to the right", CControllerInfo::ANALOG_LEFT_X, true, JOYSTICK_X, 32767 + 27853, true},
	    {"0.85 to the left", CControllerInfo::ANALOG_LEFT_X, true, JOYSTICK_X, 32767 - 27853, true},
	    {"a key pressed for cross", CControllerInfo::CROSS, false, 44, 0x80, true},
	    {"a key released for cross", CControllerInfo::CROSS, false, 44, 0, false},
	    {"a joystick button for cross", CControllerInfo::CROSS, true, JOYSTICK_BUTTON0, 0x80, true},
	    {"an axis for cross", CControllerInfo::CROSS, true, JOYSTICK_X, 0, false},
	    {"an object nobody knows", CControllerInfo::CROSS, true, 60, 0x80, false},
	};
}

TEST_F(ControllerSettingsWndTest, ListsTheEighteenInputsInButtonOrder)
{
	BindKey(CControllerInfo::CIRCLE, 45);
	auto window = OpenSettings();
	auto& list = window->GetListView();
	EXPECT_EQ(L"Controller Settings", window->GetText());
	wchar_t className[64] = {};
	GetClassNameW(*window, className, 64);
	// The spelling has to match the registered class name, because the actor in the cancel test
	// finds the window by this same text.
	EXPECT_STREQ(L"ContollerSettingsWnd", className);
	ASSERT_EQ(18, list.GetItemCount());
	for(int row = 0; row < 18; row++)
	{
		EXPECT_EQ(Framework::MultiByteToWide(CControllerInfo::m_buttonName[row]), list.GetItemText(row, 0));
		// Row, item data and button number are the same, so the tests can use CControllerInfo
		// constants as row numbers.
		EXPECT_EQ(row, list.GetItemData(row));
		// Axes start at 0, buttons released.
		EXPECT_EQ(row < 4 ? L"0" : L"", list.GetItemText(row, 2)) << row;
	}
	EXPECT_EQ(L"analog_left_x", list.GetItemText(0, 0));
	EXPECT_EQ(L"r2", list.GetItemText(17, 0));
	EXPECT_EQ(L"Keyboard: X", list.GetItemText(CControllerInfo::CIRCLE, 1));
	EXPECT_EQ(L"", list.GetItemText(CControllerInfo::CROSS, 1));
	EXPECT_FALSE(IsWindowEnabled(m_parent));
}

TEST_F(ControllerSettingsWndTest, AutoConfigBindsTheTenKeysAndShowsThem)
{
	// L1 isn't among the ten keys, so this joystick binding must survive the auto configuration.
	m_input->SetBinding(CControllerInfo::L1, CInputConfig::BINDINGINFO{TestSupport::JoystickGuid(), JOYSTICK_BUTTON0});
	auto window = OpenSettings();
	Click(window->GetAutoConfigButton());
	const struct
	{
		CControllerInfo::BUTTON button;
		uint32_t key;
		const wchar_t* text;
	} expected[] = {
	    {CControllerInfo::START, 28, L"Keyboard: Enter"},     {CControllerInfo::SELECT, 42, L"Keyboard: Left Shift"},
	    {CControllerInfo::DPAD_LEFT, 203, L"Keyboard: Left"}, {CControllerInfo::DPAD_RIGHT, 205, L"Keyboard: Right"},
	    {CControllerInfo::DPAD_UP, 200, L"Keyboard: Up"},     {CControllerInfo::DPAD_DOWN, 208, L"Keyboard: Down"},
	    {CControllerInfo::SQUARE, 30, L"Keyboard: A"},        {CControllerInfo::CROSS, 44, L"Keyboard: Z"},
	    {CControllerInfo::TRIANGLE, 31, L"Keyboard: S"},      {CControllerInfo::CIRCLE, 45, L"Keyboard: X"},
	};
	// Each input is checked twice, in the configuration and in the list, since a binding could
	// change without its row being redrawn.
	for(const auto& item : expected)
	{
		EXPECT_EQ(item.key, BoundId(item.button)) << CControllerInfo::m_buttonName[item.button];
		EXPECT_EQ(item.text, window->GetListView().GetItemText(item.button, 1));
	}
	EXPECT_EQ(JOYSTICK_BUTTON0, BoundId(CControllerInfo::L1));
	EXPECT_EQ(nullptr, m_input->GetBinding(CControllerInfo::ANALOG_LEFT_X));
	EXPECT_EQ(nullptr, m_input->GetBinding(CControllerInfo::R2));
}

TEST_F(ControllerSettingsWndTest, CurrentValueShowsAxesInDecimalAndPressedButtons)
{
	m_input->SetBinding(CControllerInfo::ANALOG_LEFT_X,
	                    CInputConfig::BINDINGINFO{TestSupport::JoystickGuid(), JOYSTICK_X});
	BindKey(CControllerInfo::CROSS, 44);
	auto window = OpenSettings();
	auto& list = window->GetListView();
	// Setting the state only makes events; the rows change when the next tick reads them. For keys
	// and buttons, 0x80 means pressed and 0 released.
	m_joystick->SetWord(JOYSTICK_X, 40000);
	m_keyboard->SetByte(44, 0x80);
	// An unbound key changes no row.
	m_keyboard->SetByte(30, 0x80);
	Tick(*window);
	EXPECT_EQ(L"40000", list.GetItemText(CControllerInfo::ANALOG_LEFT_X, 2));
	EXPECT_EQ(L"pressed", list.GetItemText(CControllerInfo::CROSS, 2));
	EXPECT_EQ(L"", list.GetItemText(CControllerInfo::SQUARE, 2));
	m_keyboard->SetByte(44, 0);
	Tick(*window);
	EXPECT_EQ(L"", list.GetItemText(CControllerInfo::CROSS, 2));
}

TEST_F(ControllerSettingsWndTest, CaptureTakesOnlySuitableEvents)
{
	for(const auto& item : CAPTURE_CASES)
	{
		// An empty snapshot clears what the previous case bound; otherwise a case that must not
		// bind would find the old binding.
		m_input->RestoreSnapshot(CInputConfig::BindingSnapshot());
		CInputBindingSelectionWindow window(m_parent, m_source, *m_input, item.button);
		// The window ignores input until it is activated. No modal loop shows it here, so the
		// activation is sent by hand.
		SendMessageW(window, WM_ACTIVATE, WA_ACTIVE, 0);
		if(item.joystick)
		{
			m_joystick->SetWord(item.offset, item.value);
		}
		else
		{
			m_keyboard->SetByte(static_cast<uint8_t>(item.offset), static_cast<uint8_t>(item.value));
		}
		Tick(window);
		if(item.binds)
		{
			// Stops the test if nothing was bound, since the checks below would then say nothing
			// about the captured object.
			ASSERT_NE(nullptr, m_input->GetBinding(item.button)) << item.what;
			EXPECT_EQ(item.offset, BoundId(item.button)) << item.what;
			EXPECT_FALSE(window.IsWindow()) << item.what;
		}
		else
		{
			EXPECT_EQ(nullptr, m_input->GetBinding(item.button)) << item.what;
			EXPECT_TRUE(window.IsWindow()) << item.what;
		}
	}
}

TEST_F(ControllerSettingsWndTest, CaptureTakesTheFirstEventAndNothingWhileInactive)
{
	CInputBindingSelectionWindow window(m_parent, m_source, *m_input, CControllerInfo::CROSS);
	wchar_t label[64] = {};
	GetWindowTextW(window.GetLabel(), label, 64);
	EXPECT_STREQ(L"Unbound", label);
	EXPECT_EQ(L"Select new binding for cross", window.GetText());

	// Key 44 goes down while the window is inactive. It must not bind now, nor turn up later:
	// after activation the result is 45.
	SendMessageW(window, WM_ACTIVATE, WA_INACTIVE, 0);
	m_keyboard->SetByte(44, 0x80);
	Tick(window);
	EXPECT_EQ(nullptr, m_input->GetBinding(CControllerInfo::CROSS));

	SendMessageW(window, WM_ACTIVATE, WA_CLICKACTIVE, 0);
	m_keyboard->SetByte(45, 0x80);
	// Both presses are waiting when the tick comes, and the earlier one wins: 45 is bound and 30
	// is dropped.
	m_keyboard->SetByte(30, 0x80);
	Tick(window);
	EXPECT_EQ(45U, BoundId(CControllerInfo::CROSS));

	// MAX_BUTTONS is the first number past the real inputs, so the constructor must refuse it
	// instead of looking up a name.
	EXPECT_THROW(CInputBindingSelectionWindow(m_parent, m_source, *m_input, CControllerInfo::MAX_BUTTONS),
	             std::out_of_range);
}

TEST_F(ControllerSettingsWndTest, CaptureLabelShowsTheCurrentBinding)
{
	BindKey(CControllerInfo::CROSS, 44);
	// Object 99 was never named. A binding exists, so the label is empty and not "Unbound", which
	// is for an input with no binding at all.
	m_input->SetBinding(CControllerInfo::CIRCLE, CInputConfig::BINDINGINFO{TestSupport::JoystickGuid(), 99});
	CInputBindingSelectionWindow cross(m_parent, m_source, *m_input, CControllerInfo::CROSS);
	CInputBindingSelectionWindow circle(m_parent, m_source, *m_input, CControllerInfo::CIRCLE);
	wchar_t label[64] = {};
	GetWindowTextW(cross.GetLabel(), label, 64);
	EXPECT_STREQ(L"Keyboard: Z", label);
	// An object the source can't name.
	GetWindowTextW(circle.GetLabel(), label, 64);
	EXPECT_STREQ(L"", label);
}

TEST_F(ControllerSettingsWndTest, CurrentValueStaysStillWhileTheCaptureWindowIsOpen)
{
	m_input->SetBinding(CControllerInfo::ANALOG_LEFT_X,
	                    CInputConfig::BINDINGINFO{TestSupport::JoystickGuid(), JOYSTICK_X});
	auto window = OpenSettings();
	auto& list = window->GetListView();
	// The double click acts on the selected row, so the selection has to be set before the
	// notification is sent.
	list.SetSelection(CControllerInfo::ANALOG_LEFT_X);
	std::wstring seenWhileOpen;
	// The actor must exist before the double click: that message doesn't return until the capture
	// window closes, so everything done meanwhile has to happen in this callback.
	TestSupport::CUserActor actor(L"CInputBindingSelectionWindow",
	                              [&](HWND capture)
	                              {
		                              // Too small a push to be captured.
		                              m_joystick->SetWord(JOYSTICK_X, 40000);
		                              // Ticks the settings window, not the capture window. 40000
		                              // is 7233 off the centre, about 0.22 of the half range, so
		                              // it wouldn't be captured either.
		                              Tick(*window);
		                              seenWhileOpen = list.GetItemText(CControllerInfo::ANALOG_LEFT_X, 2);
		                              // Closing without a capture must leave the old binding
		                              // alone, as the check of JOYSTICK_X below shows.
		                              SendMessageW(capture, WM_SYSCOMMAND, SC_CLOSE, 0);
		                              return true;
	                              });
	// What a double click on the row does.
	NMHDR header = {list.m_hWnd, 0, static_cast<UINT>(NM_DBLCLK)};
	SendMessageW(*window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
	EXPECT_TRUE(actor.IsDone());
	EXPECT_EQ(L"0", seenWhileOpen);
	EXPECT_EQ(JOYSTICK_X, BoundId(CControllerInfo::ANALOG_LEFT_X));
	EXPECT_TRUE(IsWindowEnabled(*window));

	// A value other than 40000 proves that the list follows new events again once the capture
	// window is gone.
	m_joystick->SetWord(JOYSTICK_X, 41000);
	Tick(*window);
	EXPECT_EQ(L"41000", list.GetItemText(CControllerInfo::ANALOG_LEFT_X, 2));
}

TEST_F(ControllerSettingsWndTest, DoubleClickCaptureBindsTheSelectedRow)
{
	auto window = OpenSettings();
	auto& list = window->GetListView();
	list.SetSelection(CControllerInfo::CROSS);
	TestSupport::CUserActor actor(L"CInputBindingSelectionWindow",
	                              [&](HWND capture)
	                              {
		                              // Shown by its modal loop, it is the active window.
		                              EXPECT_EQ(capture, GetActiveWindow());
		                              // No tick is sent here: the capture window's own timer reads
		                              // the key while its modal loop runs, binds it and ends the
		                              // loop.
		                              m_keyboard->SetByte(44, 0x80);
		                              return true;
	                              });
	NMHDR header = {list.m_hWnd, 0, static_cast<UINT>(NM_DBLCLK)};
	SendMessageW(*window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
	EXPECT_EQ(44U, BoundId(CControllerInfo::CROSS));
	EXPECT_EQ(L"Keyboard: Z", list.GetItemText(CControllerInfo::CROSS, 1));
}

TEST_F(ControllerSettingsWndTest, OkStoresTheBindingsInTheFile)
{
	{
		auto window = OpenSettings();
		Click(window->GetAutoConfigButton());
		Click(window->GetOkButton());
		EXPECT_FALSE(window->IsWindow());
		EXPECT_TRUE(IsWindowEnabled(m_parent));
	}
	// The configuration objects go first, in the order opposite to their creation, so the checks
	// see what reached the disk and not what is still in memory.
	m_input.reset();
	m_config.reset();
	const std::string file = TestSupport::ReadFile(ConfigPath());
	// Builds the whole element, so that name, type and value must stand together; finding "44"
	// alone could match another setting.
	auto line = [](const std::string& name, const char* type, const std::string& value)
	{ return "<Preference Name=\"" + name + "\" Type=\"" + type + "\" Value=\"" + value + "\" />"; };
	EXPECT_NE(std::string::npos, file.find(line("input.cross.bindingtype", "integer", "1"))) << file;
	EXPECT_NE(std::string::npos, file.find(line("input.cross.simplebinding.id", "integer", "44")));
	EXPECT_NE(std::string::npos, file.find(line("input.cross.simplebinding.device", "string", KEYBOARD_GUID_TEXT)));
	// An unbound input is stored as well, with type 0, where the bound cross has 1.
	EXPECT_NE(std::string::npos, file.find(line("input.l1.bindingtype", "integer", "0")));
}

TEST_F(ControllerSettingsWndTest, CancelEscapeAndTheCloseBoxPutTheBindingsBack)
{
	// Escape is posted so that it passes through the modal loop as a real key press would; the
	// other two call the window's handlers directly.
	const struct
	{
		const char* how;
		std::function<void(CControllerSettingsWnd&)> close;
	} closers[] = {
	    {"Cancel", [](CControllerSettingsWnd& window) { Click(window.GetCancelButton()); }},
	    {"Escape", [](CControllerSettingsWnd& window) { PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0); }},
	    {"close box", [](CControllerSettingsWnd& window) { SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0); }},
	};
	for(const auto& closer : closers)
	{
		m_input->RestoreSnapshot(CInputConfig::BindingSnapshot());
		BindKey(CControllerInfo::CIRCLE, 30);
		auto window = OpenSettings();
		Click(window->GetAutoConfigButton());
		// Makes sure the bindings really changed from 30 to 45; without that, finding 30 again
		// after closing would prove nothing.
		ASSERT_EQ(45U, BoundId(CControllerInfo::CIRCLE));
		// Created before DoModal, which returns only when the callback has closed the window.
		TestSupport::CUserActor actor(L"ContollerSettingsWnd",
		                              [&](HWND)
		                              {
			                              closer.close(*window);
			                              return true;
		                              });
		window->DoModal();
		EXPECT_FALSE(window->IsWindow()) << closer.how;
		EXPECT_EQ(30U, BoundId(CControllerInfo::CIRCLE)) << closer.how;
		EXPECT_EQ(nullptr, m_input->GetBinding(CControllerInfo::CROSS)) << closer.how;
		EXPECT_TRUE(IsWindowEnabled(m_parent)) << closer.how;
		// Nothing was stored.
		EXPECT_EQ(0, m_config->FindIntegerPreference("input.circle.bindingtype")->GetValue()) << closer.how;
	}
}
