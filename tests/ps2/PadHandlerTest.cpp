/*
 * Checks the order in which a pad handler reaches its listeners. A scripted handler reports one
 * button and one axis change to each inserted listener, and the recording listeners write into one
 * shared log, so the log shows who was called when. Once the listeners are removed, the same
 * handler must report nothing.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "iop/ControllerInfo.h"
#include "iop/PadListener.h"
#include "ps2/PadHandler.h"

using PS2::CControllerInfo;

namespace
{
	class CRecordingListener : public CPadListener
	{
	public:
		CRecordingListener(const char* name, std::vector<std::string>& log)
		    : m_name(name)
		    , m_log(log)
		{
		}
		void SetButtonState(unsigned int pad, CControllerInfo::BUTTON button, bool pressed, uint8_t*) override
		{
			m_log.push_back(m_name + " button " + std::to_string(pad) + " " + CControllerInfo::m_buttonName[button] +
			                (pressed ? " down" : " up"));
		}
		void SetAxisState(unsigned int pad, CControllerInfo::BUTTON button, uint8_t value, uint8_t*) override
		{
			// The uint8_t is promoted to an integer here, so 0x80 is logged as the text 128 and
			// not as a character.
			m_log.push_back(m_name + " axis " + std::to_string(pad) + " " + CControllerInfo::m_buttonName[button] +
			                " " + std::to_string(value));
		}

	private:
		std::string m_name;
		// A reference, so both listeners append to the test's own log, which must outlive them.
		std::vector<std::string>& m_log;
	};

	// Reports a fixed set of changes the way a handler does.
	class CScriptedPadHandler : public CPadHandler
	{
	public:
		void Update(uint8_t* ram) override
		{
			for(CPadListener* listener : m_listeners)
			{
				listener->SetButtonState(0, CControllerInfo::CROSS, true, ram);
				listener->SetAxisState(0, CControllerInfo::ANALOG_LEFT_X, 0x80, ram);
			}
		}
	};
}

TEST(PadHandlerTest, ReportsToTheListenersInListOrder)
{
	std::vector<std::string> log;
	CRecordingListener first("first", log);
	CRecordingListener second("second", log);
	CScriptedPadHandler handler;
	handler.InsertListener(&first);
	handler.InsertListener(&second);
	ASSERT_EQ(2U, handler.GetListeners().size());
	handler.Update(nullptr);
	std::vector<std::string> expected = {
	    "first button 0 cross down",
	    "first axis 0 analog_left_x 128",
	    "second button 0 cross down",
	    "second axis 0 analog_left_x 128",
	};
	EXPECT_EQ(expected, log);

	handler.RemoveAllListeners();
	// The four entries of the first update would otherwise fail the emptiness check below.
	log.clear();
	handler.Update(nullptr);
	EXPECT_TRUE(log.empty());
	EXPECT_TRUE(handler.GetListeners().empty());
}
