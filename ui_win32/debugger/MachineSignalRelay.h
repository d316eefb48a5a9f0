#pragma once

#include <windows.h>
#include <atomic>
#include <boost/signals2.hpp>
#include <memory>
#include <vector>
#include "ps2/VirtualMachine.h"

// Hands the machine's signals to a window's own thread as a private
// message. The machine raises them on whatever thread changed its state
// (the emulation thread after a breakpoint or a step), while the window
// may be painting what a handler would replace. On the window's thread the
// message is sent (handled at once); from any other it is posted, and
// signals raised while one waits are folded into it. The slots hold only a
// shared record of the window's handle, never the window object, so a
// signal raised while the window is being destroyed touches nothing freed.
class CMachineSignalRelay
{
public:
	CMachineSignalRelay(HWND window, UINT message);
	~CMachineSignalRelay();

	CMachineSignalRelay(const CMachineSignalRelay&) = delete;
	CMachineSignalRelay& operator=(const CMachineSignalRelay&) = delete;

	void Connect(CVirtualMachine::StateChangeSignal& signal);
	// What a signal does, for callers of the window's own.
	void Request();
	// The window's handler of the message calls this before its work, so
	// that a signal raised meanwhile asks again.
	void Acknowledge();

private:
	struct TARGET
	{
		HWND window;
		UINT message;
		std::atomic<bool> pending{false};
	};

	static void Forward(TARGET& target);

	std::shared_ptr<TARGET> m_target;
	std::vector<boost::signals2::scoped_connection> m_connections;
};
