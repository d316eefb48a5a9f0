#include "ui_win32/DirectInputKeyboard.h"

using namespace DirectInput;

CKeyboard::CKeyboard(IDirectInputDevice8W* device, HWND window)
    : CDevice(device, FORMAT_KEYBOARD)
{
	m_guid = GUID_SysKeyboard;
	// A keyboard that refuses one of these simply delivers nothing; its
	// reads then keep trying to acquire it.
	m_device->SetDataFormat(&c_dfDIKeyboard);
	m_device->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
	SetUpBuffer();
	InitializeState();
}
