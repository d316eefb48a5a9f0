#pragma once

#include <cstdint>
#include "iop/ControllerInfo.h"
#include "ui_win32/DirectInputEventSource.h"

// Which DirectInput events may become the new binding of a pad input: an
// axis pushed well off its centre for an analog stick, a press for the
// other inputs.
class CBindingCaptureRule
{
public:
	typedef DirectInput::CEventSource::OBJECT_TYPE OBJECT_TYPE;

	// How far from its centre an axis must be, as a share of its half range.
	static const double MIN_AXIS_DEFLECTION;

	// From DirectInput's object type bits: relative or absolute axis (bits 0
	// and 1), push or toggle button (bits 2 and 3), anything else (a hat).
	static OBJECT_TYPE ClassifyObjectType(uint32_t typeBits);
	// |(value - 32767) as a signed 16-bit number| / 32768.
	static double GetAxisDeflection(uint32_t value);
	static bool Accepts(PS2::CControllerInfo::BUTTON button, OBJECT_TYPE type, uint32_t value);
};
