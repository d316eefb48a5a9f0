#pragma once

#include "ps2/VirtualMachine.h"

// A machine that is always paused: the debugger windows read the CPU context
// they are given and take the machine only for its signals.
class CPausedMachine : public CVirtualMachine
{
public:
	STATUS GetStatus() const override
	{
		return PAUSED;
	}
	void Pause() override {}
	void Resume() override {}
};
