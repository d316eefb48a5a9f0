#pragma once

#define DIRECTINPUT_VERSION 0x0800
#include <windows.h>
#include <dinput.h>
#include "ui_win32/DirectInputBufferedDevice.h"

namespace DirectInput
{
	// One DirectInput device, owned: released at destruction (releasing also
	// lets go of the acquisition).
	class CDevice : public CBufferedDevice
	{
	public:
		CDevice(IDirectInputDevice8W* device, FORMAT format);
		~CDevice() override;

		IDirectInputDevice8W* GetDevice() const;

	protected:
		// The buffer size property and the acquisition, the same for every kind.
		void SetUpBuffer();

		READ_RESULT ReadData(RECORD* records, uint32_t& count) override;
		bool ReadState(uint8_t* state, size_t size) override;
		void Acquire() override;

		IDirectInputDevice8W* m_device;
	};
}
