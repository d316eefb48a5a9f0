#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include "ui_win32/Guid.h"

namespace DirectInput
{
	// What the input bindings and the pad handler need of the DirectInput
	// manager: its events as (device GUID, object offset, value) and the
	// names of its devices and objects. The manager is the one real source;
	// tests script their own.
	class CEventSource
	{
	public:
		typedef std::function<void(const GUID&, uint32_t, uint32_t)> InputEventHandler;

		// What kind of object an offset of a device is, for the rules of the
		// binding capture.
		enum class OBJECT_TYPE
		{
			AXIS,
			BUTTON,
			OTHER,
		};

		virtual ~CEventSource() = default;

		// Hands on every event the devices buffered since the last call, device
		// by device in GUID order. Each call, whoever makes it, counts.
		virtual void ProcessEvents(const InputEventHandler& handler) = 0;
		// One event per object of every device, with the value its events add
		// up to (after ProcessEvents: the value it has now).
		virtual void ReportDeviceStates(const InputEventHandler& handler) = 0;
		// Rises at every ProcessEvents: a reader that finds it moved since its
		// own last call knows that someone else took events meanwhile.
		virtual uint32_t GetDrainCount() const = 0;

		// False when the device isn't attached or has no such object.
		virtual bool GetDeviceName(const GUID& device, std::wstring& name) = 0;
		virtual bool GetObjectName(const GUID& device, uint32_t offset, std::wstring& name) = 0;
		virtual bool GetObjectType(const GUID& device, uint32_t offset, OBJECT_TYPE& type) = 0;
	};
}
