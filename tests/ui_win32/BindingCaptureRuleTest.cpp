/*
 * Checks the rule that decides whether an input seen while binding a control may be taken for it,
 * by calling the static functions of CBindingCaptureRule directly, with no device or window. A
 * table of cases drives Accepts, and the other tests pin the two conversions beside it: raw axis
 * position to deflection, and object type bits to the AXIS, BUTTON or OTHER that Accepts is given.
 */
#include <gtest/gtest.h>
#include "ui_win32/BindingCaptureRule.h"

using PS2::CControllerInfo;
using OBJECT_TYPE = DirectInput::CEventSource::OBJECT_TYPE;

namespace
{
	struct CAPTURECASE
	{
		// Selects the kind of input wanted: the analog entries take only an AXIS, while CROSS
		// refuses one even at 65535. It also indexes m_buttonName for the failure message.
		CControllerInfo::BUTTON button;
		OBJECT_TYPE type;
		// Read according to type: a position from 0 to 65535 for an axis, zero or non-zero for a
		// button (1 counts as much as 0x80).
		uint32_t value;
		bool accepted;
	};

	// The centre is 32767; 0.85 of the half range 32768 is 27852.8, so 27853
	// off the centre is the first accepted step on either side. 0.80 is
	// 26214 off the centre.
	const CAPTURECASE CAPTURE_CASES[] = {
	    {CControllerInfo::ANALOG_LEFT_X, OBJECT_TYPE::BUTTON, 0x80, false},
	    {CControllerInfo::ANALOG_LEFT_X, OBJECT_TYPE::AXIS, 32767, false},
	    {CControllerInfo::ANALOG_LEFT_X, OBJECT_TYPE::AXIS, 32767 + 26214, false},
	    {CControllerInfo::ANALOG_LEFT_X, OBJECT_TYPE::AXIS, 32767 - 26214, false},
	    {CControllerInfo::ANALOG_LEFT_X, OBJECT_TYPE::AXIS, 32767 + 27852, false},
	    {CControllerInfo::ANALOG_LEFT_X, OBJECT_TYPE::AXIS, 32767 + 27853, true},
	    {CControllerInfo::ANALOG_LEFT_X, OBJECT_TYPE::AXIS, 32767 - 27853, true},
	    {CControllerInfo::ANALOG_RIGHT_Y, OBJECT_TYPE::AXIS, 0, true},
	    {CControllerInfo::ANALOG_RIGHT_Y, OBJECT_TYPE::AXIS, 65535, true},
	    {CControllerInfo::ANALOG_LEFT_Y, OBJECT_TYPE::OTHER, 0, false},
	    {CControllerInfo::CROSS, OBJECT_TYPE::BUTTON, 0x80, true},
	    {CControllerInfo::CROSS, OBJECT_TYPE::BUTTON, 0, false},
	    {CControllerInfo::CROSS, OBJECT_TYPE::AXIS, 65535, false},
	    {CControllerInfo::R2, OBJECT_TYPE::BUTTON, 1, true},
	    // A hat pushed up (0) or at rest (0xFFFFFFFF) is never taken.
	    {CControllerInfo::DPAD_UP, OBJECT_TYPE::OTHER, 0, false},
	    {CControllerInfo::DPAD_UP, OBJECT_TYPE::OTHER, 0xFFFFFFFF, false},
	};
}

TEST(BindingCaptureRuleTest, AxesNeedADeflectionOfAtLeast085AndButtonsAPress)
{
	for(const auto& item : CAPTURE_CASES)
	{
		// The rows share this one line, so the message has to tell which of them failed.
		EXPECT_EQ(item.accepted, CBindingCaptureRule::Accepts(item.button, item.type, item.value))
		    << CControllerInfo::m_buttonName[item.button] << " " << static_cast<int>(item.type) << " " << item.value;
	}
}

TEST(BindingCaptureRuleTest, DeflectionIsTheSignedOffsetFromTheCentre)
{
	EXPECT_DOUBLE_EQ(0.0, CBindingCaptureRule::GetAxisDeflection(32767));
	// Full scale: 65535 - 32767 = 32768, which divided by the half range 32768 is exactly 1.
	EXPECT_DOUBLE_EQ(1.0, CBindingCaptureRule::GetAxisDeflection(65535));
	EXPECT_DOUBLE_EQ(32767.0 / 32768.0, CBindingCaptureRule::GetAxisDeflection(0));
	EXPECT_DOUBLE_EQ(0.5, CBindingCaptureRule::GetAxisDeflection(32767 + 16384));
}

TEST(BindingCaptureRuleTest, ObjectTypeBitsClassifyAxesButtonsAndOthers)
{
	// DIDFT_RELAXIS 1, DIDFT_ABSAXIS 2, DIDFT_PSHBUTTON 4, DIDFT_TGLBUTTON 8,
	// DIDFT_POV 0x10; the instance number sits above bit 8.
	EXPECT_EQ(OBJECT_TYPE::AXIS, CBindingCaptureRule::ClassifyObjectType(0x1));
	// Instance 1 above type bit 2: the instance must not affect the result.
	EXPECT_EQ(OBJECT_TYPE::AXIS, CBindingCaptureRule::ClassifyObjectType(0x0102));
	EXPECT_EQ(OBJECT_TYPE::BUTTON, CBindingCaptureRule::ClassifyObjectType(0x0204));
	EXPECT_EQ(OBJECT_TYPE::BUTTON, CBindingCaptureRule::ClassifyObjectType(0x8));
	EXPECT_EQ(OBJECT_TYPE::OTHER, CBindingCaptureRule::ClassifyObjectType(0x0010));
	// With no type bit set the object is neither axis nor button.
	EXPECT_EQ(OBJECT_TYPE::OTHER, CBindingCaptureRule::ClassifyObjectType(0));
}
