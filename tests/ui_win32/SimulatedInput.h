#pragma once

#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "ui_win32/DirectInputBufferedDevice.h"
#include "ui_win32/DirectInputEventSource.h"

namespace TestSupport
{
	// {6F1D2B61-D5A0-11CF-BFC7-444553540000}, DirectInput's system keyboard.
	inline GUID SysKeyboardGuid()
	{
		return GUID{0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
	}

	inline GUID JoystickGuid()
	{
		return GUID{0x12345678, 0x9ABC, 0xDEF0, {0x80, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}};
	}

	// A device as DirectInput runs one: a state record that input changes at
	// once, and, once it is started, a buffer of changes with a fixed room. When the buffer is
	// full a new change is dropped and the next read reports the overflow
	// (what Wine does; its 10-event buffer holds 9). A lost device buffers
	// nothing and fails every read until it is acquired again.
	class CSimulatedDevice : public DirectInput::CBufferedDevice
	{
	public:
		CSimulatedDevice(const GUID& guid, FORMAT format, size_t room)
		    : CBufferedDevice(format)
		    , m_room(room)
		{
			m_guid = guid;
			memset(m_hardware, 0, sizeof(m_hardware));
		}

		// The device is set up: its values start from the state.
		void Start()
		{
			InitializeState();
			m_started = true;
		}

		// A key or button byte (0x80 down, 0 up).
		void SetByte(uint32_t offset, uint8_t value)
		{
			m_hardware[offset] = value;
			Queue(offset, value);
		}
		// An axis or hat word of the joystick record.
		void SetWord(uint32_t offset, uint32_t value)
		{
			memcpy(m_hardware + offset, &value, 4);
			Queue(offset, value);
		}
		void Tap(uint32_t offset)
		{
			SetByte(offset, 0x80);
			SetByte(offset, 0);
		}
		void Lose()
		{
			m_lost = true;
			m_buffer.clear();
		}

		unsigned int GetReadCount() const
		{
			return m_reads;
		}
		unsigned int GetAcquireCount() const
		{
			return m_acquires;
		}
		// Every read then returns a full buffer of presses of one key.
		void Flood()
		{
			m_flood = true;
		}

	protected:
		READ_RESULT ReadData(RECORD* records, uint32_t& count) override
		{
			m_reads++;
			EXPECT_LE(count, static_cast<uint32_t>(BUFFER_SIZE));
			if(m_lost)
			{
				count = 0;
				return READ_FAILED;
			}
			if(m_flood)
			{
				for(uint32_t i = 0; i < count; i++)
				{
					records[i] = RECORD{30, 0x80};
				}
				return READ_OK;
			}
			uint32_t read = 0;
			while(read < count && !m_buffer.empty())
			{
				records[read++] = m_buffer.front();
				m_buffer.pop_front();
			}
			count = read;
			READ_RESULT result = m_overflow ? READ_OVERFLOW : READ_OK;
			m_overflow = false;
			return result;
		}
		bool ReadState(uint8_t* state, size_t size) override
		{
			if(m_lost)
			{
				return false;
			}
			memcpy(state, m_hardware, size);
			return true;
		}
		void Acquire() override
		{
			m_acquires++;
			m_lost = false;
		}

	private:
		void Queue(uint32_t offset, uint32_t value)
		{
			if(m_lost || !m_started)
			{
				return;
			}
			if(m_buffer.size() == m_room)
			{
				m_overflow = true;
				return;
			}
			m_buffer.push_back(RECORD{offset, value});
		}

		size_t m_room;
		uint8_t m_hardware[KEYBOARD_STATE_SIZE];
		std::deque<RECORD> m_buffer;
		bool m_overflow = false;
		bool m_lost = false;
		bool m_flood = false;
		bool m_started = false;
		unsigned int m_reads = 0;
		unsigned int m_acquires = 0;
	};

	// The manager's part for tests: simulated devices drained in GUID order,
	// with names for the descriptions.
	class CSimulatedEventSource : public DirectInput::CEventSource
	{
	public:
		std::shared_ptr<CSimulatedDevice> AddDevice(const GUID& guid, DirectInput::CBufferedDevice::FORMAT format,
		                                            const std::wstring& name, size_t room = 9)
		{
			auto device = std::make_shared<CSimulatedDevice>(guid, format, room);
			device->Start();
			m_devices[guid] = device;
			m_deviceNames[guid] = name;
			m_formats[guid] = format;
			return device;
		}
		void NameObject(const GUID& guid, uint32_t offset, const std::wstring& name)
		{
			m_objectNames[std::make_pair(GuidToString(guid), offset)] = name;
		}
		// Keyboard objects are keys unless a test says otherwise; a joystick
		// object has the type it is given, and none is unknown.
		void SetObjectType(const GUID& guid, uint32_t offset, OBJECT_TYPE type)
		{
			m_objectTypes[std::make_pair(GuidToString(guid), offset)] = type;
		}

		void ProcessEvents(const InputEventHandler& handler) override
		{
			m_drainCount++;
			for(auto& device : m_devices)
			{
				device.second->ProcessEvents(handler);
			}
		}
		void ReportDeviceStates(const InputEventHandler& handler) override
		{
			for(auto& device : m_devices)
			{
				device.second->ReportState(handler);
			}
		}
		uint32_t GetDrainCount() const override
		{
			return m_drainCount;
		}
		bool GetDeviceName(const GUID& device, std::wstring& name) override
		{
			auto found = m_deviceNames.find(device);
			if(found == m_deviceNames.end())
			{
				return false;
			}
			name = found->second;
			return true;
		}
		bool GetObjectName(const GUID& device, uint32_t offset, std::wstring& name) override
		{
			auto found = m_objectNames.find(std::make_pair(GuidToString(device), offset));
			if(found == m_objectNames.end())
			{
				return false;
			}
			name = found->second;
			return true;
		}

		bool GetObjectType(const GUID& device, uint32_t offset, OBJECT_TYPE& type) override
		{
			auto found = m_objectTypes.find(std::make_pair(GuidToString(device), offset));
			if(found != m_objectTypes.end())
			{
				type = found->second;
				return true;
			}
			auto deviceFound = m_formats.find(device);
			if(deviceFound != m_formats.end() && deviceFound->second == DirectInput::CBufferedDevice::FORMAT_KEYBOARD &&
			   offset < DirectInput::CBufferedDevice::KEYBOARD_STATE_SIZE)
			{
				type = OBJECT_TYPE::BUTTON;
				return true;
			}
			return false;
		}

	private:
		std::map<GUID, DirectInput::CBufferedDevice::FORMAT, GuidLess> m_formats;
		std::map<std::pair<std::string, uint32_t>, OBJECT_TYPE> m_objectTypes;
		std::map<GUID, std::shared_ptr<CSimulatedDevice>, GuidLess> m_devices;
		std::map<GUID, std::wstring, GuidLess> m_deviceNames;
		std::map<std::pair<std::string, uint32_t>, std::wstring> m_objectNames;
		uint32_t m_drainCount = 0;
	};

	// One delivered event as text, "offset=value" in hexadecimal values.
	struct EVENTLOG
	{
		std::vector<std::string> entries;
		DirectInput::CEventSource::InputEventHandler Recorder()
		{
			return [this](const GUID&, uint32_t offset, uint32_t value)
			{ entries.push_back(std::to_string(offset) + "=" + ToHex(value)); };
		}
		static std::string ToHex(uint32_t value)
		{
			char text[16];
			snprintf(text, sizeof(text), "%X", value);
			return text;
		}
	};
}
