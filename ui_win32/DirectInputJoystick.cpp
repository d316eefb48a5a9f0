/*
 * Sets up a game controller in the order DirectInput needs: data format and cooperative level,
 * then buffer and acquisition, and last the starting state, which can only be read from an
 * acquired device.
 */
#include "ui_win32/DirectInputJoystick.h"
#include <stdexcept>

using namespace DirectInput;

static_assert(sizeof(DIJOYSTATE) == CBufferedDevice::JOYSTICK_STATE_SIZE, "The joystick record is 80 bytes");
static_assert(sizeof(DIDEVICEINSTANCEW) == 1100, "The device record is 1100 bytes");

CJoystick::CJoystick(IDirectInputDevice8W* device, HWND window, const GUID& instance)
    : CDevice(device, FORMAT_JOYSTICK)
{
	m_guid = instance;
	if(FAILED(m_device->SetDataFormat(&c_dfDIJoystick)))
	{
		// The base class is already built here, so its destructor releases the device.
		throw std::runtime_error("Couldn't SetDataFormat.");
	}
	if(FAILED(m_device->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND)))
	{
		throw std::runtime_error("Couldn't SetCooperativeLevel.");
	}
	SetUpBuffer();
	DIDEVICEINSTANCEW info = {};
	info.dwSize = sizeof(DIDEVICEINSTANCEW);
	if(SUCCEEDED(m_device->GetDeviceInfo(&info)))
	{
		m_guid = info.guidInstance;
	}
	InitializeState();
}
