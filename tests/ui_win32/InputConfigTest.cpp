/*
 * Checks how controller bindings are set, saved, loaded, snapshotted, described and matched
 * against device events. Every test puts a CInputConfig on a CConfig whose file lies in the
 * fixture's temporary folder. Bindings live in memory until Save copies them into the preferences,
 * so tests can look at either side: GetBinding and Translate show what is in memory,
 * ReadPreference and the file's text show what is stored.
 */
#include <gtest/gtest.h>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>
#include "SimulatedInput.h"
#include "framework/Config.h"
#include "tests/TestSupport.h"
#include "ui_win32/InputConfig.h"

using Framework::CConfig;
using PS2::CControllerInfo;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

namespace
{
	// Spelled out here instead of read from CControllerInfo::m_buttonName, so renaming a button
	// there, which would also rename its stored keys, shows up as a mismatch. The order does not
	// matter, as the test that uses the list sorts it.
	const char* const BUTTON_NAMES[] = {
	    "analog_left_x",
	    "analog_left_y",
	    "analog_right_x",
	    "analog_right_y",
	    "dpad_up",
	    "dpad_down",
	    "dpad_left",
	    "dpad_right",
	    "select",
	    "start",
	    "square",
	    "triangle",
	    "circle",
	    "cross",
	    "l1",
	    "l2",
	    "r1",
	    "r2",
	};
	// What an unbound button stores as its device.
	const char* const ZERO_GUID_TEXT = "00000000-0000-0000-0000-000000000000";
	// The text form of SysKeyboardGuid. Comparisons with stored text are exact, so the capitals
	// and the lack of braces count.
	const char* const KEYBOARD_GUID_TEXT = "6F1D2B61-D5A0-11CF-BFC7-444553540000";

	// Has to match the written file byte for byte: leading tab, attribute order and CRLF included.
	// Nothing is escaped, so the arguments must not hold characters XML reserves.
	std::string PreferenceLine(const std::string& name, const char* type, const std::string& value)
	{
		return "\t<Preference Name=\"" + name + "\" Type=\"" + type + "\" Value=\"" + value + "\" />\r\n";
	}

	class InputConfigTest : public ::testing::Test
	{
	protected:
		std::filesystem::path ConfigPath() const
		{
			return m_folder.Path() / "Config.xml";
		}
		// Gives integers and strings alike as text, so one comparison serves both. A missing
		// preference reads as "(none)", which fails a check legibly instead of dereferencing null.
		std::string ReadPreference(CConfig& config, const std::string& name)
		{
			if(auto integer = config.FindIntegerPreference(name.c_str()))
			{
				return std::to_string(integer->GetValue());
			}
			if(auto text = config.FindStringPreference(name.c_str()))
			{
				return text->GetValue();
			}
			return "(none)";
		}

		TestSupport::CTempDirectory m_folder;
	};

	// For the keyboard the id is the key's DIK code, the same number its events carry as their
	// offset.
	CInputConfig::BINDINGINFO KeyboardKey(uint32_t key)
	{
		return CInputConfig::BINDINGINFO{TestSupport::SysKeyboardGuid(), key};
	}

	// "button=value" for each translated event.
	std::vector<std::string> Translate(const CInputConfig& input, const GUID& device, uint32_t offset, uint32_t value)
	{
		std::vector<std::string> log;
		// The callback runs inside this call, so the log is complete on return and its order is
		// the order in which the buttons were reached.
		input.TranslateInputEvent(
		    device, offset, value,
		    [&](CControllerInfo::BUTTON button, uint32_t buttonValue)
		    { log.push_back(std::string(CControllerInfo::m_buttonName[button]) + "=" + std::to_string(buttonValue)); });
		return log;
	}
}

TEST_F(InputConfigTest, FreshConfigurationWritesTheDefaults)
{
	{
		// The inner scope destroys both objects before the file is read below, so the comparison
		// sees the file's final content.
		CConfig config(ConfigPath());
		CInputConfig input(config);
		for(unsigned int i = 0; i < CControllerInfo::MAX_BUTTONS; i++)
		{
			EXPECT_EQ(nullptr, input.GetBinding(static_cast<CControllerInfo::BUTTON>(i)));
		}
		input.Save();
	}
	// 54 keys, in name order, with their defaults.
	std::set<std::string> names(std::begin(BUTTON_NAMES), std::end(BUTTON_NAMES));
	// A duplicate in the list would collapse in the set and shorten the expected text. 18 names
	// with three keys each make the 54.
	ASSERT_EQ(18U, names.size());
	std::string expected = "<Config>\r\n";
	// The set iterates in sorted order, from analog_left_x to triangle, and the three keys of a
	// button are appended in sorted order too, which gives the file's order.
	for(const std::string& name : names)
	{
		expected += PreferenceLine("input." + name + ".bindingtype", "integer", "0");
		expected += PreferenceLine("input." + name + ".simplebinding.device", "string", ZERO_GUID_TEXT);
		expected += PreferenceLine("input." + name + ".simplebinding.id", "integer", "0");
	}
	expected += "</Config>\r\n";
	EXPECT_EQ(expected, ReadFile(ConfigPath()));
}

TEST_F(InputConfigTest, BindingsRoundTripThroughTheFile)
{
	const GUID joystick = TestSupport::JoystickGuid();
	{
		CConfig config(ConfigPath());
		CInputConfig input(config);
		// What "Auto Config" binds: keyboard keys by their DIK codes.
		input.SetBinding(CControllerInfo::CROSS, KeyboardKey(44));
		input.SetBinding(CControllerInfo::START, KeyboardKey(28));
		// Id 0 is a real object, the axis at offset 0, and also the stored default. The binding
		// type alone tells this binding from an unbound button's id.
		input.SetBinding(CControllerInfo::ANALOG_LEFT_X, CInputConfig::BINDINGINFO{joystick, 0});
		// Not stored before Save.
		EXPECT_EQ("0", ReadPreference(config, "input.cross.bindingtype"));
		input.Save();
		EXPECT_EQ("1", ReadPreference(config, "input.cross.bindingtype"));
		EXPECT_EQ(KEYBOARD_GUID_TEXT, ReadPreference(config, "input.cross.simplebinding.device"));
		EXPECT_EQ("44", ReadPreference(config, "input.cross.simplebinding.id"));
		EXPECT_EQ("12345678-9ABC-DEF0-8001-020304050607",
		          ReadPreference(config, "input.analog_left_x.simplebinding.device"));
		// A button without a binding is saved as type 0.
		EXPECT_EQ("0", ReadPreference(config, "input.circle.bindingtype"));
	}
	std::string file = ReadFile(ConfigPath());
	EXPECT_NE(std::string::npos,
	          file.find(PreferenceLine("input.start.simplebinding.device", "string", KEYBOARD_GUID_TEXT)));

	// A second store, read from the file, after the first pair is gone. Load is not called here,
	// so the bindings must come from the constructor.
	CConfig config(ConfigPath());
	CInputConfig input(config);
	struct EXPECTED
	{
		CControllerInfo::BUTTON button;
		GUID device;
		uint32_t id;
	};
	const EXPECTED bound[] = {
	    {CControllerInfo::CROSS, TestSupport::SysKeyboardGuid(), 44},
	    {CControllerInfo::START, TestSupport::SysKeyboardGuid(), 28},
	    {CControllerInfo::ANALOG_LEFT_X, joystick, 0},
	};
	for(const auto& entry : bound)
	{
		// The cast gives null for an unbound button as well as for another kind of binding; the
		// assertion stops the test before either is dereferenced.
		auto binding = dynamic_cast<const CInputConfig::CSimpleBinding*>(input.GetBinding(entry.button));
		ASSERT_NE(nullptr, binding) << entry.button;
		EXPECT_EQ(1, binding->GetBindingType());
		EXPECT_TRUE(GuidEquals(entry.device, binding->device)) << entry.button;
		EXPECT_EQ(entry.id, binding->id);
	}
	EXPECT_EQ(nullptr, input.GetBinding(CControllerInfo::CIRCLE));
}

TEST_F(InputConfigTest, LoadFollowsTheBindingType)
{
	// Takes every value as text so that malformed ones can be written too.
	auto entries = [](const char* button, const char* type, const char* device, const char* id)
	{
		std::string prefix = std::string("input.") + button;
		return PreferenceLine(prefix + ".bindingtype", "integer", type) +
		       PreferenceLine(prefix + ".simplebinding.device", "string", device) +
		       PreferenceLine(prefix + ".simplebinding.id", "integer", id);
	};
	// One button per case: cross is valid, circle has an unknown type, square a malformed device,
	// triangle a GUID in lower case, which is accepted, and start a complete binding switched off
	// by type 0.
	WriteFile(ConfigPath(), "<Config>\r\n" + entries("cross", "1", KEYBOARD_GUID_TEXT, "44") +
	                            entries("circle", "7", KEYBOARD_GUID_TEXT, "45") +
	                            entries("square", "1", "not a guid", "30") +
	                            entries("triangle", "1", "6f1d2b61-d5a0-11cf-bfc7-444553540000", "31") +
	                            entries("start", "0", KEYBOARD_GUID_TEXT, "28") + "</Config>\r\n");
	CConfig config(ConfigPath());
	CInputConfig input(config);
	EXPECT_NE(nullptr, input.GetBinding(CControllerInfo::CROSS));
	// An unknown type, and a device text that isn't a GUID's: unbound.
	EXPECT_EQ(nullptr, input.GetBinding(CControllerInfo::CIRCLE));
	EXPECT_EQ(nullptr, input.GetBinding(CControllerInfo::SQUARE));
	EXPECT_NE(nullptr, input.GetBinding(CControllerInfo::TRIANGLE));
	EXPECT_EQ(nullptr, input.GetBinding(CControllerInfo::START));

	// In memory only, as the controller settings leave them before "Cancel".
	input.SetBinding(CControllerInfo::START, KeyboardKey(28));
	input.SetBinding(CControllerInfo::CROSS, KeyboardKey(57));
	input.SetBinding(CControllerInfo::CIRCLE, KeyboardKey(45));
	input.Load();
	// Type 0 keeps the binding in memory; type 1 restores the stored one;
	// any other type unbinds.
	ASSERT_NE(nullptr, input.GetBinding(CControllerInfo::START));
	// 0x80 comes through as 128. Start still answers to key 28 because its stored type is 0.
	EXPECT_EQ(std::vector<std::string>{"start=128"}, Translate(input, TestSupport::SysKeyboardGuid(), 28, 0x80));
	EXPECT_EQ(std::vector<std::string>{"cross=128"}, Translate(input, TestSupport::SysKeyboardGuid(), 44, 0x80));
	// Key 57 was bound to cross in memory; loading put key 44 back in its place.
	EXPECT_TRUE(Translate(input, TestSupport::SysKeyboardGuid(), 57, 0x80).empty());
	EXPECT_EQ(nullptr, input.GetBinding(CControllerInfo::CIRCLE));
}

TEST_F(InputConfigTest, EventsReachTheirButtons)
{
	CConfig config(ConfigPath());
	CInputConfig input(config);
	const GUID keyboard = TestSupport::SysKeyboardGuid();
	const GUID joystick = TestSupport::JoystickGuid();
	input.SetBinding(CControllerInfo::CROSS, KeyboardKey(44));
	// The same key on two buttons drives both, in button order.
	input.SetBinding(CControllerInfo::R1, KeyboardKey(57));
	// Bound after R1 yet reported before it below: the order follows the button numbers, not the
	// order of the SetBinding calls.
	input.SetBinding(CControllerInfo::SELECT, KeyboardKey(57));
	input.SetBinding(CControllerInfo::ANALOG_LEFT_X, CInputConfig::BINDINGINFO{joystick, 0});
	// Offset 44 of the joystick is a hat, not the keyboard's Z.
	input.SetBinding(CControllerInfo::DPAD_UP, CInputConfig::BINDINGINFO{joystick, 44});

	struct CASE
	{
		GUID device;
		uint32_t offset;
		uint32_t value;
		std::vector<std::string> expected;
	};
	// Values pass through unchanged, releases (0) and full axis travel (65535) included. An event
	// counts for a button when device and offset both match, so offset 44 gives cross from the
	// keyboard and dpad_up from the joystick.
	const CASE cases[] = {
	    {keyboard, 44, 0x80, {"cross=128"}},
	    {keyboard, 44, 0, {"cross=0"}},
	    {keyboard, 57, 0x80, {"select=128", "r1=128"}},
	    {keyboard, 45, 0x80, {}},
	    {joystick, 0, 65535, {"analog_left_x=65535"}},
	    {joystick, 44, 9000, {"dpad_up=9000"}},
	    {joystick, 4, 100, {}},
	    // Another device with the keyboard's offsets matches nothing.
	    {TestSupport::JoystickGuid(), 57, 0x80, {}},
	};
	for(const auto& entry : cases)
	{
		EXPECT_EQ(entry.expected, Translate(input, entry.device, entry.offset, entry.value))
		    << GuidToString(entry.device) << " " << entry.offset;
	}
}

TEST_F(InputConfigTest, SetBindingRefusesButtonsBeyondTheLast)
{
	CConfig config(ConfigPath());
	CInputConfig input(config);
	// MAX_BUTTONS is the first value past the valid range; 31 below lies further out.
	EXPECT_THROW(input.SetBinding(CControllerInfo::MAX_BUTTONS, KeyboardKey(44)), std::exception);
	EXPECT_THROW(input.SetBinding(static_cast<CControllerInfo::BUTTON>(31), KeyboardKey(44)), std::exception);
	// The refused calls must leave no trace, neither as a binding nor as a reaction to key 44.
	for(unsigned int i = 0; i < CControllerInfo::MAX_BUTTONS; i++)
	{
		EXPECT_EQ(nullptr, input.GetBinding(static_cast<CControllerInfo::BUTTON>(i)));
	}
	EXPECT_TRUE(Translate(input, TestSupport::SysKeyboardGuid(), 44, 0x80).empty());
}

TEST_F(InputConfigTest, DescriptionNamesDeviceAndObject)
{
	CConfig config(ConfigPath());
	CInputConfig input(config);
	TestSupport::CSimulatedEventSource source;
	source.AddDevice(TestSupport::SysKeyboardGuid(), DirectInput::CBufferedDevice::FORMAT_KEYBOARD, L"Keyboard");
	// Only this key gets an object name; key 255 stays unnamed and the joystick is not added at
	// all.
	source.NameObject(TestSupport::SysKeyboardGuid(), 44, L"Z");
	input.SetBinding(CControllerInfo::CROSS, KeyboardKey(44));
	// A key DirectInput has no object for, and a device that isn't attached.
	input.SetBinding(CControllerInfo::CIRCLE, KeyboardKey(255));
	input.SetBinding(CControllerInfo::ANALOG_LEFT_X, CInputConfig::BINDINGINFO{TestSupport::JoystickGuid(), 0});

	// Device and object name are joined by a colon and a space. If either cannot be found, or the
	// button is unbound as square is, the whole description is empty rather than partial.
	EXPECT_EQ(L"Keyboard: Z", input.GetBindingDescription(CControllerInfo::CROSS, source));
	EXPECT_EQ(L"", input.GetBindingDescription(CControllerInfo::CIRCLE, source));
	EXPECT_EQ(L"", input.GetBindingDescription(CControllerInfo::ANALOG_LEFT_X, source));
	EXPECT_EQ(L"", input.GetBindingDescription(CControllerInfo::SQUARE, source));
}

TEST_F(InputConfigTest, SnapshotRestoresEveryButtonUnboundOnesIncluded)
{
	CConfig config(ConfigPath());
	CInputConfig input(config);
	input.SetBinding(CControllerInfo::CROSS, KeyboardKey(44));
	// Holds cross on key 44 and every other button unbound. The changes that follow must not reach
	// into it.
	const CInputConfig::BindingSnapshot snapshot = input.TakeSnapshot();

	// A dialog rebinds one button and binds one that was unbound.
	input.SetBinding(CControllerInfo::CROSS, KeyboardKey(45));
	input.SetBinding(CControllerInfo::START, KeyboardKey(28));
	// Restoring has to clear as well as overwrite: start was unbound in the snapshot, so its new
	// binding must go.
	input.RestoreSnapshot(snapshot);

	EXPECT_EQ(std::vector<std::string>{"cross=128"}, Translate(input, TestSupport::SysKeyboardGuid(), 44, 0x80));
	EXPECT_TRUE(Translate(input, TestSupport::SysKeyboardGuid(), 45, 0x80).empty());
	EXPECT_EQ(nullptr, input.GetBinding(CControllerInfo::START));
	// Nothing was stored along the way.
	EXPECT_EQ("0", ReadPreference(config, "input.cross.bindingtype"));
}
