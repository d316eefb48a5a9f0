#pragma once

#include <cstddef>
#include <cstdint>
#include "ui_win32/DirectInputEventSource.h"

namespace DirectInput
{
	// Reads one device's event buffer so that its readers never lose a
	// change: it reads until the buffer is empty (a device buffers only a
	// few events), and when events went missing (the buffer overflowed, the
	// device was lost) it takes the device's state and reports every object
	// whose value differs from what the events told so far. It keeps that
	// value of every object of the device's state record.
	class CBufferedDevice
	{
	public:
		// The device's state record: the keyboard's 256 key bytes, or the
		// joystick's 80-byte record (eight 32-bit axes and sliders at 0 to 28,
		// four 32-bit POV hats at 32 to 44, 32 button bytes at 48 to 79).
		enum FORMAT
		{
			FORMAT_KEYBOARD,
			FORMAT_JOYSTICK,
		};

		enum
		{
			// The events a device is asked to buffer, and read at a time.
			BUFFER_SIZE = 10,
			KEYBOARD_STATE_SIZE = 256,
			JOYSTICK_STATE_SIZE = 80,
			JOYSTICK_BUTTONS_OFFSET = 48,
			// Reads of one drain before a device that never runs dry is
			// taken as overflowing.
			MAX_READS = 32,
		};

		struct RECORD
		{
			uint32_t offset;
			uint32_t data;
		};

		enum READ_RESULT
		{
			READ_OK,
			// The records are good, but later events were lost.
			READ_OVERFLOW,
			READ_FAILED,
		};

		typedef CEventSource::InputEventHandler InputEventHandler;

		explicit CBufferedDevice(FORMAT format);
		virtual ~CBufferedDevice() = default;

		CBufferedDevice(const CBufferedDevice&) = delete;
		CBufferedDevice& operator=(const CBufferedDevice&) = delete;

		const GUID& GetGuid() const;

		virtual void ProcessEvents(const InputEventHandler& handler);
		// Every object with its value, in offset order.
		void ReportState(const InputEventHandler& handler) const;
		// False for an offset outside the state record.
		bool GetObjectValue(uint32_t offset, uint32_t& value) const;

	protected:
		// Starts the values from the device's own state; called once the
		// device is set up.
		void InitializeState();

		// At most count records, oldest first; count tells how many came.
		virtual READ_RESULT ReadData(RECORD* records, uint32_t& count) = 0;
		virtual bool ReadState(uint8_t* state, size_t size) = 0;
		virtual void Acquire() = 0;

		GUID m_guid;

	private:
		size_t GetStateSize() const;
		// The size of the object at an offset: 4 or 1, 0 outside the record.
		size_t GetObjectSize(uint32_t offset) const;
		void StoreValue(uint32_t offset, uint32_t value);
		uint32_t LoadValue(uint32_t offset, const uint8_t* state) const;
		// False when the state couldn't be read (it is tried again next time).
		bool Resynchronise(const InputEventHandler& handler);

		FORMAT m_format;
		uint8_t m_state[KEYBOARD_STATE_SIZE];
		bool m_resynchronisePending = false;
	};
}
