#pragma once

#include <cstdint>
#include "iop/ControllerInfo.h"

// Receives pad changes from a pad handler (the IOP's pad modules), on the
// emulation thread, with EE RAM to write the pad state into.
class CPadListener
{
public:
	virtual ~CPadListener() = default;

	virtual void SetButtonState(unsigned int pad, PS2::CControllerInfo::BUTTON button, bool pressed, uint8_t* ram) = 0;
	virtual void SetAxisState(unsigned int pad, PS2::CControllerInfo::BUTTON button, uint8_t value, uint8_t* ram) = 0;
};
