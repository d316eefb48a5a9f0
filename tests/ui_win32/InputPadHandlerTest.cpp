#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "RecordingPadListener.h"
#include "SimulatedInput.h"
#include "framework/Config.h"
#include "tests/TestSupport.h"
#include "ui_win32/InputPadHandler.h"

using DirectInput::CBufferedDevice;
using PS2::CControllerInfo;
using TestSupport::CSimulatedDevice;
using TestSupport::CSimulatedEventSource;

namespace
{
	const uint32_t KEY_Z = 44;
	const uint32_t KEY_X = 45;
	const uint32_t KEY_A = 30;
	const uint32_t KEY_SPACE = 57;

	uint8_t g_ram[16];

	class InputPadHandlerTest : public ::testing::Test
	{
	protected:
		InputPadHandlerTest()
		    : m_config(m_folder.Path() / "Config.xml")
		    , m_input(m_config)
		{
			auto source = std::make_unique<CSimulatedEventSource>();
			m_source = source.get();
			m_keyboard =
			    m_source->AddDevice(TestSupport::SysKeyboardGuid(), CBufferedDevice::FORMAT_KEYBOARD, L"Keyboard");
			m_joystick = m_source->AddDevice(TestSupport::JoystickGuid(), CBufferedDevice::FORMAT_JOYSTICK, L"Pad");
			m_handler = std::make_unique<CInputPadHandler>(std::move(source), m_input);
			m_listener.ram = g_ram;
			m_handler->InsertListener(&m_listener);
		}

		void BindKey(CControllerInfo::BUTTON button, uint32_t key)
		{
			m_input.SetBinding(button, CInputConfig::BINDINGINFO{TestSupport::SysKeyboardGuid(), key});
		}
		// The log of one vertical blank.
		std::vector<std::string> Update()
		{
			m_listener.Take();
			m_handler->Update(g_ram);
			EXPECT_FALSE(m_listener.wrongRam);
			return m_listener.Take();
		}

		TestSupport::CTempDirectory m_folder;
		Framework::CConfig m_config;
		CInputConfig m_input;
		CSimulatedEventSource* m_source = nullptr;
		std::shared_ptr<CSimulatedDevice> m_keyboard;
		std::shared_ptr<CSimulatedDevice> m_joystick;
		std::unique_ptr<CInputPadHandler> m_handler;
		TestSupport::CRecordingPadListener m_listener;
	};

	typedef std::vector<std::string> Log;
}

TEST_F(InputPadHandlerTest, BoundKeyPressesAndReleasesItsButton)
{
	BindKey(CControllerInfo::CROSS, KEY_Z);
	m_keyboard->SetByte(KEY_Z, 0x80);
	EXPECT_EQ(Log{"0 cross down"}, Update());
	EXPECT_EQ(Log{}, Update());
	m_keyboard->SetByte(KEY_Z, 0);
	EXPECT_EQ(Log{"0 cross up"}, Update());
	// Other keys and a tap within one vertical blank.
	m_keyboard->Tap(KEY_X);
	m_keyboard->Tap(KEY_Z);
	EXPECT_EQ((Log{"0 cross down", "0 cross up"}), Update());
}

TEST_F(InputPadHandlerTest, EveryListenerHearsEveryChange)
{
	TestSupport::CRecordingPadListener second;
	second.ram = g_ram;
	m_handler->InsertListener(&second);
	BindKey(CControllerInfo::START, 28);
	m_keyboard->SetByte(28, 0x80);
	EXPECT_EQ(Log{"0 start down"}, Update());
	EXPECT_EQ(Log{"0 start down"}, second.Take());
}

TEST_F(InputPadHandlerTest, FreshConfigurationSendsNothing)
{
	m_keyboard->Tap(KEY_Z);
	m_keyboard->SetByte(KEY_SPACE, 0x80);
	m_joystick->SetWord(0, 65535);
	EXPECT_EQ(Log{}, Update());
}

TEST_F(InputPadHandlerTest, AxesSendTheirValuesSecondByte)
{
	m_input.SetBinding(CControllerInfo::ANALOG_LEFT_X, CInputConfig::BINDINGINFO{TestSupport::JoystickGuid(), 0});
	// A button of the joystick on a pad button: 0x80 is pressed.
	m_input.SetBinding(CControllerInfo::L1, CInputConfig::BINDINGINFO{TestSupport::JoystickGuid(), 48});
	struct CASE
	{
		uint32_t value;
		const char* expected;
	};
	const CASE cases[] = {
	    {32767, "0 analog_left_x 127"},
	    {65535, "0 analog_left_x 255"},
	    {0, "0 analog_left_x 0"},
	    {0x1234, "0 analog_left_x 18"},
	};
	for(const auto& entry : cases)
	{
		m_joystick->SetWord(0, entry.value);
		EXPECT_EQ(Log{entry.expected}, Update()) << entry.value;
	}
	m_joystick->SetByte(48, 0x80);
	EXPECT_EQ(Log{"0 l1 down"}, Update());
}

TEST_F(InputPadHandlerTest, OneKeyDrivesEveryButtonBoundToIt)
{
	BindKey(CControllerInfo::R2, KEY_SPACE);
	BindKey(CControllerInfo::DPAD_UP, KEY_SPACE);
	m_keyboard->SetByte(KEY_SPACE, 0x80);
	EXPECT_EQ((Log{"0 dpad_up down", "0 r2 down"}), Update());
}

TEST_F(InputPadHandlerTest, NoReleaseIsLostToAFullBuffer)
{
	// Z held, then A tapped five times and Z let go, all between two
	// vertical blanks: ten changes in a buffer of nine.
	BindKey(CControllerInfo::CROSS, KEY_Z);
	BindKey(CControllerInfo::SQUARE, KEY_A);
	m_keyboard->SetByte(KEY_Z, 0x80);
	for(int i = 0; i < 4; i++)
	{
		m_keyboard->Tap(KEY_A);
	}
	m_keyboard->SetByte(KEY_Z, 0);
	Log log = Update();
	ASSERT_FALSE(log.empty());
	EXPECT_EQ("0 cross down", log.front());
	EXPECT_EQ("0 cross up", log.back());
	EXPECT_EQ(10U, log.size());
	EXPECT_EQ(Log{}, Update());
}

TEST_F(InputPadHandlerTest, EventsTakenWhilePausedAreMadeGood)
{
	BindKey(CControllerInfo::CROSS, KEY_Z);
	m_input.SetBinding(CControllerInfo::ANALOG_LEFT_Y, CInputConfig::BINDINGINFO{TestSupport::JoystickGuid(), 4});
	m_keyboard->SetByte(KEY_Z, 0x80);
	m_joystick->SetWord(4, 32767);
	// The keyboard's GUID comes first in byte order, so it is drained first.
	EXPECT_EQ((Log{"0 cross down", "0 analog_left_y 127"}), Update());

	// The machine pauses for the controller settings, which drain the same
	// devices: the release of Z and the stick's move go to them. More piles
	// up after they close.
	m_keyboard->SetByte(KEY_Z, 0);
	m_joystick->SetWord(4, 65535);
	m_source->ProcessEvents([](const GUID&, uint32_t, uint32_t) {});
	m_keyboard->Tap(KEY_Z);
	m_keyboard->Tap(KEY_Z);

	// Left in the buffer or not, only what the devices hold now counts.
	EXPECT_EQ((Log{"0 cross up", "0 analog_left_y 255"}), Update());
	EXPECT_EQ(Log{}, Update());
	m_keyboard->Tap(KEY_Z);
	EXPECT_EQ((Log{"0 cross down", "0 cross up"}), Update());
}

TEST_F(InputPadHandlerTest, BindingsChangedWhilePausedTakeTheDevicesState)
{
	BindKey(CControllerInfo::CROSS, KEY_Z);
	BindKey(CControllerInfo::CIRCLE, KEY_X);
	m_keyboard->SetByte(KEY_Z, 0x80);
	m_keyboard->SetByte(KEY_X, 0x80);
	EXPECT_EQ((Log{"0 cross down", "0 circle down"}), Update());

	// In the settings, with Z and X still held: cross moves to the space
	// bar (up), square to A (held down) and circle loses its binding.
	m_source->ProcessEvents([](const GUID&, uint32_t, uint32_t) {});
	m_keyboard->SetByte(KEY_A, 0x80);
	m_source->ProcessEvents([](const GUID&, uint32_t, uint32_t) {});
	BindKey(CControllerInfo::CROSS, KEY_SPACE);
	BindKey(CControllerInfo::SQUARE, KEY_A);
	m_config.FindIntegerPreference("input.circle.bindingtype")->SetValue(7);
	m_input.Load();
	ASSERT_EQ(nullptr, m_input.GetBinding(CControllerInfo::CIRCLE));

	EXPECT_EQ((Log{"0 square down", "0 cross up", "0 circle up"}), Update());
	EXPECT_EQ(Log{}, Update());
}
