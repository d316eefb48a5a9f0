/*
 * Turns one device's buffered events into handler calls while keeping a copy of the value each
 * object was last known to have. Records read from the device are stored in that copy and then
 * passed on; when events may have been lost, a full state record is read and compared with the
 * copy, and only the differences are reported. A pending flag carries an unfinished comparison
 * over to the next drain. A derived class supplies the actual reads and calls InitializeState once
 * the device can be read.
 */
#include "ui_win32/DirectInputBufferedDevice.h"
#include <cstring>

using namespace DirectInput;

CBufferedDevice::CBufferedDevice(FORMAT format)
    : m_format(format)
{
	memset(&m_guid, 0, sizeof(m_guid));
	memset(m_state, 0, sizeof(m_state));
}

const GUID& CBufferedDevice::GetGuid() const
{
	return m_guid;
}

size_t CBufferedDevice::GetStateSize() const
{
	return (m_format == FORMAT_KEYBOARD) ? KEYBOARD_STATE_SIZE : JOYSTICK_STATE_SIZE;
}

// For the joystick, offsets 0 to 47 give 4 and 48 to 79 give 1. The result is never 0 inside the
// record, which the loops that step by it rely on to end.
size_t CBufferedDevice::GetObjectSize(uint32_t offset) const
{
	if(offset >= GetStateSize())
	{
		return 0;
	}
	if(m_format == FORMAT_JOYSTICK && offset < JOYSTICK_BUTTONS_OFFSET)
	{
		return 4;
	}
	return 1;
}

void CBufferedDevice::StoreValue(uint32_t offset, uint32_t value)
{
	size_t size = GetObjectSize(offset);
	if(size == 4)
	{
		// An axis or a hat: its record field is the aligned 32-bit word.
		offset &= ~3U;
		for(size_t i = 0; i < 4; i++)
		{
			// Low byte first, as in the device's own record, so LoadValue can read either copy:
			// 0x8000 is stored as 00 80 00 00.
			m_state[offset + i] = static_cast<uint8_t>(value >> (8 * i));
		}
	}
	else if(size == 1)
	{
		m_state[offset] = static_cast<uint8_t>(value);
	}
}

// The offset must lie inside the record; it isn't checked here.
uint32_t CBufferedDevice::LoadValue(uint32_t offset, const uint8_t* state) const
{
	if(GetObjectSize(offset) == 4)
	{
		offset &= ~3U;
		return static_cast<uint32_t>(state[offset]) | (static_cast<uint32_t>(state[offset + 1]) << 8) |
		       (static_cast<uint32_t>(state[offset + 2]) << 16) | (static_cast<uint32_t>(state[offset + 3]) << 24);
	}
	return state[offset];
}

bool CBufferedDevice::GetObjectValue(uint32_t offset, uint32_t& value) const
{
	if(GetObjectSize(offset) == 0)
	{
		return false;
	}
	value = LoadValue(offset, m_state);
	return true;
}

void CBufferedDevice::InitializeState()
{
	if(!ReadState(m_state, GetStateSize()))
	{
		// Zeroes give the later comparison a defined base, so the first successful one reports
		// whatever isn't zero.
		memset(m_state, 0, sizeof(m_state));
		m_resynchronisePending = true;
	}
}

void CBufferedDevice::ProcessEvents(const InputEventHandler& handler)
{
	bool resynchronise = m_resynchronisePending;
	for(unsigned int read = 0;; read++)
	{
		if(read == MAX_READS)
		{
			resynchronise = true;
			break;
		}
		RECORD records[BUFFER_SIZE];
		uint32_t count = BUFFER_SIZE;
		READ_RESULT result = ReadData(records, count);
		if(result == READ_FAILED)
		{
			// Lost, most likely: what happened until it is ours again is
			// unknown, so its state is taken at the next read.
			Acquire();
			m_resynchronisePending = true;
			return;
		}
		if(count > BUFFER_SIZE)
		{
			count = BUFFER_SIZE;
		}
		for(uint32_t i = 0; i < count; i++)
		{
			StoreValue(records[i].offset, records[i].data);
			handler(m_guid, records[i].offset, records[i].data);
		}
		if(result == READ_OVERFLOW)
		{
			// The buffer dropped events (a release among them, maybe): what
			// is left is read, then the state tells what was missed.
			resynchronise = true;
		}
		// A short read means the buffer is empty. Exactly 10 records may hide more, so another
		// read follows.
		if(count < BUFFER_SIZE)
		{
			break;
		}
	}
	m_resynchronisePending = false;
	if(resynchronise)
	{
		m_resynchronisePending = !Resynchronise(handler);
	}
}

bool CBufferedDevice::Resynchronise(const InputEventHandler& handler)
{
	uint8_t state[KEYBOARD_STATE_SIZE] = {};
	size_t size = GetStateSize();
	if(!ReadState(state, size))
	{
		Acquire();
		return false;
	}
	for(uint32_t offset = 0; offset < size; offset += static_cast<uint32_t>(GetObjectSize(offset)))
	{
		uint32_t value = LoadValue(offset, state);
		if(value != LoadValue(offset, m_state))
		{
			StoreValue(offset, value);
			handler(m_guid, offset, value);
		}
	}
	return true;
}

void CBufferedDevice::ReportState(const InputEventHandler& handler) const
{
	size_t size = GetStateSize();
	for(uint32_t offset = 0; offset < size; offset += static_cast<uint32_t>(GetObjectSize(offset)))
	{
		handler(m_guid, offset, LoadValue(offset, m_state));
	}
}
