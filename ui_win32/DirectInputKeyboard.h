#pragma once

#include "ui_win32/DirectInputDevice.h"

namespace DirectInput
{
	// The system keyboard: 256 key bytes, buffered, seen in the background
	// without taking it from anyone. Its events carry GUID_SysKeyboard.
	class CKeyboard : public CDevice
	{
	public:
		CKeyboard(IDirectInputDevice8W* device, HWND window);
	};
}
