/*
 * Connects the buffered reader to a real DirectInput device by turning its read, state and acquire
 * requests into calls on the interface. Derived constructors set the data format and cooperative
 * level first, then call SetUpBuffer.
 */
#include "ui_win32/DirectInputDevice.h"

using namespace DirectInput;

static_assert(sizeof(DIDEVICEOBJECTDATA) == 20, "Buffered records are 20 bytes");

CDevice::CDevice(IDirectInputDevice8W* device, FORMAT format)
    : CBufferedDevice(format)
    , m_device(device)
{
}

CDevice::~CDevice()
{
	m_device->Release();
}

IDirectInputDevice8W* CDevice::GetDevice() const
{
	return m_device;
}

void CDevice::SetUpBuffer()
{
	DIPROPDWORD property = {};
	property.diph.dwSize = sizeof(DIPROPDWORD);
	property.diph.dwHeaderSize = sizeof(DIPROPHEADER);
	property.diph.dwObj = 0;
	property.diph.dwHow = DIPH_DEVICE;
	property.dwData = BUFFER_SIZE;
	// The buffer size has to be set before Acquire, since DirectInput refuses to change it on an
	// acquired device.
	m_device->SetProperty(DIPROP_BUFFERSIZE, &property.diph);
	m_device->Acquire();
}

CBufferedDevice::READ_RESULT CDevice::ReadData(RECORD* records, uint32_t& count)
{
	DIDEVICEOBJECTDATA data[BUFFER_SIZE];
	DWORD read = (count < BUFFER_SIZE) ? count : static_cast<DWORD>(BUFFER_SIZE);
	// Flag 0 removes the returned events from the device's buffer, so each is delivered once.
	HRESULT result = m_device->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), data, &read, 0);
	if(FAILED(result))
	{
		count = 0;
		return READ_FAILED;
	}
	if(read > BUFFER_SIZE)
	{
		read = BUFFER_SIZE;
	}
	for(DWORD i = 0; i < read; i++)
	{
		records[i].offset = data[i].dwOfs;
		records[i].data = data[i].dwData;
	}
	count = read;
	// DI_BUFFEROVERFLOW is a success code, so it passes the FAILED test above and its records are
	// kept.
	return (result == DI_BUFFEROVERFLOW) ? READ_OVERFLOW : READ_OK;
}

bool CDevice::ReadState(uint8_t* state, size_t size)
{
	return SUCCEEDED(m_device->GetDeviceState(static_cast<DWORD>(size), state));
}

void CDevice::Acquire()
{
	m_device->Acquire();
}
