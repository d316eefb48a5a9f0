#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "SimulatedInput.h"

using DirectInput::CBufferedDevice;
using TestSupport::CSimulatedDevice;
using TestSupport::EVENTLOG;

namespace
{
	const uint32_t KEY_Z = 44;
	const uint32_t KEY_X = 45;
	const uint32_t KEY_A = 30;

	std::shared_ptr<CSimulatedDevice> MakeKeyboard(size_t room)
	{
		auto device =
		    std::make_shared<CSimulatedDevice>(TestSupport::SysKeyboardGuid(), CBufferedDevice::FORMAT_KEYBOARD, room);
		device->Start();
		return device;
	}
}

TEST(BufferedDeviceTest, ReadsUntilTheBufferIsEmpty)
{
	// More changes than one read of 10 returns: all arrive, in order.
	auto keyboard = MakeKeyboard(64);
	std::vector<std::string> expected;
	for(uint32_t key = 1; key <= 12; key++)
	{
		keyboard->Tap(key);
		expected.push_back(std::to_string(key) + "=80");
		expected.push_back(std::to_string(key) + "=0");
	}
	EVENTLOG log;
	keyboard->ProcessEvents(log.Recorder());
	EXPECT_EQ(expected, log.entries);
	// 24 events: reads of 10, 10 and 4.
	EXPECT_EQ(3U, keyboard->GetReadCount());

	log.entries.clear();
	keyboard->ProcessEvents(log.Recorder());
	EXPECT_TRUE(log.entries.empty());
}

TEST(BufferedDeviceTest, OverflowIsMadeGoodFromTheState)
{
	struct CASE
	{
		const char* name;
		size_t room;
		std::vector<std::pair<uint32_t, uint8_t>> changes;
		std::vector<std::string> expected;
	};
	const CASE cases[] = {
	    // Z held while A is tapped four times, then Z let go: Wine's nine
	    // places take all but the release, which the state gives back.
	    {"release of a held key dropped",
	     9,
	     {{KEY_Z, 0x80},
	      {KEY_A, 0x80},
	      {KEY_A, 0},
	      {KEY_A, 0x80},
	      {KEY_A, 0},
	      {KEY_A, 0x80},
	      {KEY_A, 0},
	      {KEY_A, 0x80},
	      {KEY_A, 0},
	      {KEY_Z, 0}},
	     {"44=80", "30=80", "30=0", "30=80", "30=0", "30=80", "30=0", "30=80", "30=0", "44=0"}},
	    // Five taps of Z fill ten places with nine: the last release is lost
	    // from the buffer, not from the pad.
	    {"five taps in nine places",
	     9,
	     {{KEY_Z, 0x80},
	      {KEY_Z, 0},
	      {KEY_Z, 0x80},
	      {KEY_Z, 0},
	      {KEY_Z, 0x80},
	      {KEY_Z, 0},
	      {KEY_Z, 0x80},
	      {KEY_Z, 0},
	      {KEY_Z, 0x80},
	      {KEY_Z, 0}},
	     {"44=80", "44=0", "44=80", "44=0", "44=80", "44=0", "44=80", "44=0", "44=80", "44=0"}},
	    // A full buffer of 10 with more behind it: the state adds the keys
	    // whose change was dropped; keys that ended where they were add
	    // nothing.
	    {"changes beyond ten",
	     10,
	     {{KEY_A, 0x80},
	      {KEY_A, 0},
	      {KEY_A, 0x80},
	      {KEY_A, 0},
	      {KEY_A, 0x80},
	      {KEY_A, 0},
	      {KEY_A, 0x80},
	      {KEY_A, 0},
	      {KEY_A, 0x80},
	      {KEY_A, 0},
	      {KEY_A, 0x80},
	      {KEY_A, 0},
	      {KEY_X, 0x80}},
	     {"30=80", "30=0", "30=80", "30=0", "30=80", "30=0", "30=80", "30=0", "30=80", "30=0", "45=80"}},
	};
	for(const auto& entry : cases)
	{
		auto keyboard = MakeKeyboard(entry.room);
		for(const auto& change : entry.changes)
		{
			keyboard->SetByte(change.first, change.second);
		}
		EVENTLOG log;
		keyboard->ProcessEvents(log.Recorder());
		EXPECT_EQ(entry.expected, log.entries) << entry.name;

		// Afterwards the device is in step: nothing more comes.
		log.entries.clear();
		keyboard->ProcessEvents(log.Recorder());
		EXPECT_TRUE(log.entries.empty()) << entry.name;
	}
}

TEST(BufferedDeviceTest, LostDeviceIsAcquiredAndThenResynchronised)
{
	auto keyboard = MakeKeyboard(9);
	keyboard->SetByte(KEY_Z, 0x80);
	EVENTLOG log;
	keyboard->ProcessEvents(log.Recorder());
	EXPECT_EQ(std::vector<std::string>{"44=80"}, log.entries);

	// Z is let go while another application has the device.
	keyboard->Lose();
	keyboard->SetByte(KEY_Z, 0);
	log.entries.clear();
	keyboard->ProcessEvents(log.Recorder());
	EXPECT_TRUE(log.entries.empty());
	EXPECT_EQ(1U, keyboard->GetAcquireCount());

	keyboard->ProcessEvents(log.Recorder());
	EXPECT_EQ(std::vector<std::string>{"44=0"}, log.entries);
}

TEST(BufferedDeviceTest, DeviceThatNeverRunsDryEndsTheDrain)
{
	auto keyboard = MakeKeyboard(9);
	keyboard->Flood();
	size_t count = 0;
	keyboard->ProcessEvents([&](const GUID&, uint32_t, uint32_t) { count++; });
	EXPECT_EQ(static_cast<unsigned int>(CBufferedDevice::MAX_READS), keyboard->GetReadCount());
	// Every flooded record says A is down; the state says it is up.
	EXPECT_EQ(CBufferedDevice::MAX_READS * CBufferedDevice::BUFFER_SIZE + 1, count);
	uint32_t value = 1;
	ASSERT_TRUE(keyboard->GetObjectValue(KEY_A, value));
	EXPECT_EQ(0U, value);
}

TEST(BufferedDeviceTest, JoystickRecordHasWordAxesAndByteButtons)
{
	auto joystick =
	    std::make_shared<CSimulatedDevice>(TestSupport::JoystickGuid(), CBufferedDevice::FORMAT_JOYSTICK, 9);
	// A centred stick and a hat at rest before start-up.
	joystick->SetWord(0, 32767);
	joystick->SetWord(32, 0xFFFFFFFF);
	joystick->Start();
	uint32_t value = 0;
	ASSERT_TRUE(joystick->GetObjectValue(0, value));
	EXPECT_EQ(32767U, value);
	ASSERT_TRUE(joystick->GetObjectValue(32, value));
	EXPECT_EQ(0xFFFFFFFFU, value);
	EXPECT_FALSE(joystick->GetObjectValue(80, value));

	// Overflow: the Y axis, the hat and button 2 changed beyond the room.
	for(int i = 0; i < 9; i++)
	{
		joystick->SetWord(0, 65535 - i);
	}
	joystick->SetWord(4, 0);
	joystick->SetWord(32, 9000);
	joystick->SetByte(50, 0x80);
	EVENTLOG log;
	joystick->ProcessEvents(log.Recorder());
	// The Y axis was at 0 already, so only the hat and the button differ.
	std::vector<std::string> expected = {"0=FFFF", "0=FFFE", "0=FFFD", "0=FFFC",  "0=FFFB", "0=FFFA",
	                                     "0=FFF9", "0=FFF8", "0=FFF7", "32=2328", "50=80"};
	EXPECT_EQ(expected, log.entries);

	// The whole record: 12 words (axes, sliders, hats), then 32 buttons.
	std::vector<uint32_t> offsets;
	joystick->ReportState(
	    [&](const GUID& guid, uint32_t offset, uint32_t)
	    {
		    EXPECT_TRUE(GuidEquals(TestSupport::JoystickGuid(), guid));
		    offsets.push_back(offset);
	    });
	ASSERT_EQ(44U, offsets.size());
	EXPECT_EQ(44U, offsets[11]);
	EXPECT_EQ(48U, offsets[12]);
	EXPECT_EQ(79U, offsets[43]);
}

TEST(BufferedDeviceTest, KeysHeldAtStartAreInTheState)
{
	auto keyboard =
	    std::make_shared<CSimulatedDevice>(TestSupport::SysKeyboardGuid(), CBufferedDevice::FORMAT_KEYBOARD, 9);
	keyboard->SetByte(KEY_X, 0x80);
	keyboard->Start();
	uint32_t value = 0;
	ASSERT_TRUE(keyboard->GetObjectValue(KEY_X, value));
	EXPECT_EQ(0x80U, value);
	std::vector<std::string> held;
	keyboard->ReportState(
	    [&](const GUID&, uint32_t offset, uint32_t state)
	    {
		    if(state != 0)
		    {
			    held.push_back(std::to_string(offset));
		    }
	    });
	EXPECT_EQ(std::vector<std::string>{"45"}, held);
}
