/*
 * Names the pad's inputs and tells axes from buttons; the table is indexed by BUTTON, so the two
 * must keep the same order.
 */
#include "iop/ControllerInfo.h"

using namespace PS2;

const char* const CControllerInfo::m_buttonName[MAX_BUTTONS] = {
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

bool CControllerInfo::IsAxis(BUTTON button)
{
	return button <= ANALOG_RIGHT_Y;
}
