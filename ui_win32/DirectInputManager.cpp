/*
 * Owns the DirectInput object and a map of devices keyed by GUID. Construction only collects the
 * GUIDs of attached controllers; the devices are created later, when a window is available for
 * their cooperative level. Draining and state reports walk the map in key order, while name and
 * type queries look up one device and ask DirectInput about it.
 */
#include "ui_win32/DirectInputManager.h"
#include <stdexcept>
#include "ui_win32/BindingCaptureRule.h"
#include "ui_win32/DirectInputJoystick.h"
#include "ui_win32/DirectInputKeyboard.h"

using namespace DirectInput;

static_assert(sizeof(DIDEVICEOBJECTINSTANCEW) == 576, "The object record is 576 bytes");

CManager::CManager()
    : m_drainCount(0)
{
	HRESULT result = DirectInput8Create(GetModuleHandleW(nullptr), 0x0800, IID_IDirectInput8W,
	                                    reinterpret_cast<void**>(&m_directInput), nullptr);
	if(FAILED(result) || !m_directInput)
	{
		throw std::runtime_error("Couldn't create DirectInput8");
	}
	// EnumDevices calls back before it returns, so the GUID list is complete when the constructor
	// ends.
	m_directInput->EnumDevices(DI8DEVCLASS_GAMECTRL, &CManager::EnumDevicesCallback, this, DIEDFL_ATTACHEDONLY);
}

CManager::~CManager()
{
	// The devices are let go before the DirectInput object that created them.
	m_devices.clear();
	m_directInput->Release();
}

BOOL CALLBACK CManager::EnumDevicesCallback(LPCDIDEVICEINSTANCEW instance, LPVOID context)
{
	auto manager = reinterpret_cast<CManager*>(context);
	manager->m_joystickInstances.push_back(instance->guidInstance);
	return DIENUM_CONTINUE;
}

void CManager::CreateKeyboard(HWND window)
{
	IDirectInputDevice8W* device = nullptr;
	if(FAILED(m_directInput->CreateDevice(GUID_SysKeyboard, &device, nullptr)) || !device)
	{
		throw std::runtime_error("Couldn't create device.");
	}
	m_devices[GUID_SysKeyboard] = std::make_shared<CKeyboard>(device, window);
}

void CManager::CreateJoysticks(HWND window)
{
	for(const GUID& instance : m_joystickInstances)
	{
		IDirectInputDevice8W* device = nullptr;
		if(FAILED(m_directInput->CreateDevice(instance, &device, nullptr)) || !device)
		{
			// A controller that was unplugged since the enumeration, for example, is skipped and
			// the rest are still tried.
			continue;
		}
		try
		{
			m_devices[instance] = std::make_shared<CJoystick>(device, window, instance);
		}
		catch(const std::runtime_error&)
		{
			// One controller that won't take the joystick format must not
			// cost the keyboard and the other controllers; the device was
			// released with the half-built object.
		}
	}
}

// Gives an empty pointer for an unknown GUID, and adds no map entry as operator[] would.
CManager::DevicePtr CManager::FindDevice(const GUID& device) const
{
	auto deviceIterator = m_devices.find(device);
	return (deviceIterator == m_devices.end()) ? DevicePtr() : deviceIterator->second;
}

bool CManager::GetDeviceInfo(const GUID& device, DIDEVICEINSTANCEW* info)
{
	DevicePtr found = FindDevice(device);
	if(!info || !found)
	{
		return false;
	}
	// DirectInput uses dwSize to tell which version of the structure it was given and fails the
	// call if it is wrong.
	info->dwSize = sizeof(DIDEVICEINSTANCEW);
	return SUCCEEDED(found->GetDevice()->GetDeviceInfo(info));
}

bool CManager::GetDeviceObjectInfo(const GUID& device, uint32_t offset, DIDEVICEOBJECTINSTANCEW* info)
{
	DevicePtr found = FindDevice(device);
	if(!info || !found)
	{
		return false;
	}
	info->dwSize = sizeof(DIDEVICEOBJECTINSTANCEW);
	// DIPH_BYOFFSET makes the offset mean a place in the device's data format, the same number its
	// events carry.
	return SUCCEEDED(found->GetDevice()->GetObjectInfo(info, offset, DIPH_BYOFFSET));
}

void CManager::ProcessEvents(const InputEventHandler& handler)
{
	// Counted before the devices are drained, and even when there are none, so a handler already
	// sees the new number.
	m_drainCount++;
	for(auto& device : m_devices)
	{
		device.second->ProcessEvents(handler);
	}
}

// Reads no events and leaves the drain count alone.
void CManager::ReportDeviceStates(const InputEventHandler& handler)
{
	for(auto& device : m_devices)
	{
		device.second->ReportState(handler);
	}
}

uint32_t CManager::GetDrainCount() const
{
	return m_drainCount;
}

bool CManager::GetDeviceName(const GUID& device, std::wstring& name)
{
	DIDEVICEINSTANCEW info = {};
	if(!GetDeviceInfo(device, &info))
	{
		return false;
	}
	// Ends the text inside its fixed array before it is copied as a C string.
	info.tszInstanceName[MAX_PATH - 1] = 0;
	name = info.tszInstanceName;
	return true;
}

bool CManager::GetObjectName(const GUID& device, uint32_t offset, std::wstring& name)
{
	DIDEVICEOBJECTINSTANCEW info = {};
	if(!GetDeviceObjectInfo(device, offset, &info))
	{
		return false;
	}
	info.tszName[MAX_PATH - 1] = 0;
	name = info.tszName;
	return true;
}

bool CManager::GetObjectType(const GUID& device, uint32_t offset, OBJECT_TYPE& type)
{
	DIDEVICEOBJECTINSTANCEW info = {};
	if(!GetDeviceObjectInfo(device, offset, &info))
	{
		return false;
	}
	type = CBindingCaptureRule::ClassifyObjectType(info.dwType);
	return true;
}
