#pragma once

#include <cstdint>
#include "iop/ControllerInfo.h"

// The bit of each input in the pad's button word (a set bit is a released
// button); 0 for the analog axes, which have none.
namespace PadButtonBits
{
	inline uint16_t GetBit(PS2::CControllerInfo::BUTTON button)
	{
		static const uint16_t bits[PS2::CControllerInfo::MAX_BUTTONS] = {
		    0,      0,      0,      0,      // analog axes
		    0x1000, 0x4000, 0x8000, 0x2000, // dpad up, down, left, right
		    0x0100, 0x0800,                 // select, start
		    0x0080, 0x0010, 0x0020, 0x0040, // square, triangle, circle, cross
		    0x0004, 0x0001, 0x0008, 0x0002, // l1, l2, r1, r2
		};
		return (button >= 0 && button < PS2::CControllerInfo::MAX_BUTTONS) ? bits[button] : 0;
	}
}
