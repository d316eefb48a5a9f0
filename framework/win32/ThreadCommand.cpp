#include "framework/win32/ThreadCommand.h"
#include <stdexcept>

using namespace Framework::Win32;

CThreadCommand::CThreadCommand()
    : m_event(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
	if(!m_event)
	{
		throw std::runtime_error("Couldn't create event.");
	}
}

CThreadCommand::~CThreadCommand()
{
	CloseHandle(m_event);
}

uint32_t CThreadCommand::SendAndWait(uint32_t command, uintptr_t parameter)
{
	m_command = command;
	m_parameter = parameter;
	m_result = 0;
	// Reset before publishing: once pending is seen the worker may signal at
	// any moment, and that signal must not be wiped out.
	ResetEvent(m_event);
	m_pending.store(true, std::memory_order_release);

	bool quit = false;
	WPARAM quitCode = 0;
	for(;;)
	{
		const DWORD woken = MsgWaitForMultipleObjects(1, &m_event, FALSE, INFINITE, QS_SENDMESSAGE);
		if(woken == WAIT_OBJECT_0)
		{
			break;
		}
		if(woken != WAIT_OBJECT_0 + 1)
		{
			// The wait itself failed; fall back to a plain wait for the worker.
			WaitForSingleObject(m_event, INFINITE);
			break;
		}
		// Peeking delivers the messages sent to this thread; one queued
		// message is handled per wake-up as well.
		MSG message;
		if(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
		{
			if(message.message == WM_QUIT)
			{
				quit = true;
				quitCode = message.wParam;
			}
			else
			{
				TranslateMessage(&message);
				DispatchMessageW(&message);
			}
		}
	}
	if(quit)
	{
		// Not ours to swallow: the thread's own loop ends on it.
		PostQuitMessage(static_cast<int>(quitCode));
	}
	return m_result;
}

bool CThreadCommand::IsPending() const
{
	return m_pending.load(std::memory_order_acquire);
}

uint32_t CThreadCommand::GetCommand() const
{
	return m_command;
}

uintptr_t CThreadCommand::GetParameter() const
{
	return m_parameter;
}

void CThreadCommand::Complete(uint32_t result)
{
	m_result = result;
	m_pending.store(false, std::memory_order_release);
	SetEvent(m_event);
}
