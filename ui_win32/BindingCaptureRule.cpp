/*
 * Decides whether an input event fits the pad input being bound, from the object's type and how
 * far it moved.
 */
#include "ui_win32/BindingCaptureRule.h"
#include <cmath>

const double CBindingCaptureRule::MIN_AXIS_DEFLECTION = 0.85;

CBindingCaptureRule::OBJECT_TYPE CBindingCaptureRule::ClassifyObjectType(uint32_t typeBits)
{
	if(typeBits & 3)
	{
		return OBJECT_TYPE::AXIS;
	}
	if(typeBits & 0xC)
	{
		return OBJECT_TYPE::BUTTON;
	}
	return OBJECT_TYPE::OTHER;
}

double CBindingCaptureRule::GetAxisDeflection(uint32_t value)
{
	// The 16-bit wrap makes 65535 a full -32768, or 1.0. With the 0.85 limit an axis is accepted
	// from 60620 up or 4914 down.
	const int16_t offCentre = static_cast<int16_t>(static_cast<uint16_t>(value - 32767));
	return std::fabs(static_cast<double>(offCentre)) / 32768.0;
}

bool CBindingCaptureRule::Accepts(PS2::CControllerInfo::BUTTON button, OBJECT_TYPE type, uint32_t value)
{
	const bool axisButton = PS2::CControllerInfo::IsAxis(button);
	switch(type)
	{
	case OBJECT_TYPE::AXIS:
		return axisButton && GetAxisDeflection(value) >= MIN_AXIS_DEFLECTION;
	case OBJECT_TYPE::BUTTON:
		return !axisButton && value != 0;
	default:
		return false;
	}
}
