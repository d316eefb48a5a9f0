/*
 * Pins the order of the controller's button table, because the enum values index it and the input
 * preference names are built from its strings.
 */
#include <gtest/gtest.h>
#include "framework/Config.h"
#include "iop/ControllerInfo.h"

using PS2::CControllerInfo;

TEST(ControllerInfoTest, ButtonNamesAndAxes)
{
	const char* const names[] = {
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
	// Must stop the test on a mismatch: the loop below indexes the local list up to MAX_BUTTONS.
	ASSERT_EQ(18, CControllerInfo::MAX_BUTTONS);
	for(unsigned int i = 0; i < CControllerInfo::MAX_BUTTONS; i++)
	{
		EXPECT_STREQ(names[i], CControllerInfo::m_buttonName[i]) << i;
		// The four analog entries, 0 to 3, come first and are the sole axes.
		EXPECT_EQ(i <= 3, CControllerInfo::IsAxis(static_cast<CControllerInfo::BUTTON>(i))) << i;
	}
	EXPECT_EQ(9, CControllerInfo::START);
	EXPECT_EQ(13, CControllerInfo::CROSS);
	EXPECT_EQ(17, CControllerInfo::R2);
	// The input bindings build their preference names from the table.
	EXPECT_EQ("input.cross.bindingtype",
	          Framework::CConfig::BuildPreferenceName("input", CControllerInfo::m_buttonName[CControllerInfo::CROSS],
	                                                  "bindingtype"));
}
