#pragma once

#include <boost/signals2/signal.hpp>

// The machine as its front end and debugger see it.
class CVirtualMachine
{
public:
	enum STATUS
	{
		RUNNING = 1,
		PAUSED = 2,
	};

	typedef boost::signals2::signal<void()> StateChangeSignal;

	virtual ~CVirtualMachine() = default;

	virtual STATUS GetStatus() const = 0;
	virtual void Pause() = 0;
	virtual void Resume() = 0;

	// The machine's state may have changed under its observers (a pause, a
	// loaded state, a breakpoint, a finished step).
	StateChangeSignal OnMachineStateChange;
	// The machine started or stopped running.
	StateChangeSignal OnRunningStateChange;
};
