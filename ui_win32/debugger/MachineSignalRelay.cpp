/*
 * Turns machine signals into window messages: sent directly on the window's thread, otherwise
 * posted, with one pending at a time until Acknowledge.
 */
#include "ui_win32/debugger/MachineSignalRelay.h"

CMachineSignalRelay::CMachineSignalRelay(HWND window, UINT message)
    : m_target(std::make_shared<TARGET>())
{
	m_target->window = window;
	m_target->message = message;
}

CMachineSignalRelay::~CMachineSignalRelay()
{
	m_connections.clear();
}

void CMachineSignalRelay::Connect(CVirtualMachine::StateChangeSignal& signal)
{
	// The handler shares ownership, so a call still running during destruction keeps its target.
	std::shared_ptr<TARGET> target = m_target;
	m_connections.emplace_back(signal.connect([target]() { Forward(*target); }));
}

void CMachineSignalRelay::Request()
{
	Forward(*m_target);
}

void CMachineSignalRelay::Acknowledge()
{
	m_target->pending = false;
}

void CMachineSignalRelay::Forward(TARGET& target)
{
	if(GetWindowThreadProcessId(target.window, nullptr) == GetCurrentThreadId())
	{
		SendMessageW(target.window, target.message, 0, 0);
		return;
	}
	if(!target.pending.exchange(true))
	{
		if(!PostMessageW(target.window, target.message, 0, 0))
		{
			// Otherwise a failed post would block later ones.
			target.pending = false;
		}
	}
}
