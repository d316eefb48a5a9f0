#pragma once

#include "ui_win32/DirectInputDevice.h"

namespace DirectInput
{
	// A game controller read through the 80-byte joystick record, with
	// DirectInput's default axis ranges (0 to 65535). Its events carry its
	// instance GUID. Throws std::runtime_error when it can't be set up.
	class CJoystick : public CDevice
	{
	public:
		// instance: the GUID it was enumerated with, kept if the device
		// can't tell its own.
		CJoystick(IDirectInputDevice8W* device, HWND window, const GUID& instance);
	};
}
