#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <vector>
#include "ui_win32/DirectInputDevice.h"
#include "ui_win32/DirectInputEventSource.h"

namespace DirectInput
{
	// DirectInput 8 with the system keyboard and the game controllers that
	// were attached when it was built, drained on request. Used by the
	// emulation thread (the pad handler) and, while the machine is paused,
	// by the settings windows: never by both at once.
	class CManager : public CEventSource
	{
	public:
		// Throws std::runtime_error "Couldn't create DirectInput8".
		CManager();
		// Releases every device, then DirectInput.
		~CManager() override;

		CManager(const CManager&) = delete;
		CManager& operator=(const CManager&) = delete;

		// Throws std::runtime_error "Couldn't create device.".
		void CreateKeyboard(HWND window);
		// A controller that can't be created or set up is left out.
		void CreateJoysticks(HWND window);

		// False for a null record or a GUID without a device; sets the
		// record's size itself.
		bool GetDeviceInfo(const GUID& device, DIDEVICEINSTANCEW* info);
		bool GetDeviceObjectInfo(const GUID& device, uint32_t offset, DIDEVICEOBJECTINSTANCEW* info);

		void ProcessEvents(const InputEventHandler& handler) override;
		void ReportDeviceStates(const InputEventHandler& handler) override;
		uint32_t GetDrainCount() const override;
		bool GetDeviceName(const GUID& device, std::wstring& name) override;
		bool GetObjectName(const GUID& device, uint32_t offset, std::wstring& name) override;
		bool GetObjectType(const GUID& device, uint32_t offset, OBJECT_TYPE& type) override;

	private:
		typedef std::shared_ptr<CDevice> DevicePtr;
		typedef std::map<GUID, DevicePtr, GuidLess> DeviceMap;

		static BOOL CALLBACK EnumDevicesCallback(LPCDIDEVICEINSTANCEW instance, LPVOID context);
		DevicePtr FindDevice(const GUID& device) const;

		IDirectInput8W* m_directInput = nullptr;
		std::vector<GUID> m_joystickInstances;
		DeviceMap m_devices;
		std::atomic<uint32_t> m_drainCount;
	};
}
