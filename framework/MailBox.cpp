/*
 * Passes calls from sending threads to a consumer through a queue guarded by m_callMutex. The
 * consumer takes a message out and runs it with no lock held, so a call may itself post more
 * calls. For a waited call, sender and consumer share a completion, guarded by m_doneNotifyMutex
 * and announced through m_callFinished.
 */
#include "framework/MailBox.h"
#include <chrono>

#ifdef _WIN32
#include "framework/Platform.h"
#endif

namespace
{
	const auto WAIT_STEP = std::chrono::milliseconds(100);
}

CMailBox::CMailBox()
    : m_pendingCount(0)
    , m_consumerThread(std::thread::id())
{
#ifdef _WIN32
	m_messagePump = &Framework::Platform::DispatchThreadMessages;
#endif
}

void CMailBox::SetMessagePump(const MessagePumpType& pump)
{
	m_messagePump = pump;
}

void CMailBox::NoteConsumer()
{
	// Relaxed order is enough: a sender only compares the id with its own, and no other data is
	// published through it.
	m_consumerThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

void CMailBox::SendCall(const FunctionType& call, bool wait)
{
	if(wait && m_consumerThread.load(std::memory_order_relaxed) == std::this_thread::get_id())
	{
		// Queued, it would wait for a consumer that is this very thread.
		call();
		return;
	}

	MESSAGE message;
	message.function = call;
	if(wait)
	{
		// Each waited call has its own completion: its "done" can't be lost
		// or taken by another waiting sender.
		message.completion = std::make_shared<COMPLETION>();
	}
	// Kept aside because the message is moved into the queue below.
	CompletionPtr completion = message.completion;
	{
		std::lock_guard<std::mutex> lock(m_callMutex);
		m_calls.push_back(std::move(message));
		m_pendingCount = m_calls.size();
		m_waitCondition.notify_all();
	}
	if(!wait)
	{
		return;
	}

	while(true)
	{
		if(m_messagePump)
		{
			m_messagePump();
		}
		std::unique_lock<std::mutex> lock(m_doneNotifyMutex);
		// Tested under the lock that ReceiveCall holds while setting it, so the notification can't
		// slip in between test and wait. The time limit brings the loop back to the message pump.
		if(!completion->done)
		{
			m_callFinished.wait_for(lock, WAIT_STEP);
		}
		if(completion->done)
		{
			break;
		}
	}
	// Needs no lock: error was stored before done was seen as true and isn't written again.
	if(completion->error)
	{
		std::rethrow_exception(completion->error);
	}
}

void CMailBox::ReceiveCall()
{
	NoteConsumer();
	MESSAGE message;
	{
		std::lock_guard<std::mutex> lock(m_callMutex);
		if(m_calls.empty())
		{
			return;
		}
		message = std::move(m_calls.front());
		m_calls.pop_front();
		m_pendingCount = m_calls.size();
	}
	if(!message.completion)
	{
		message.function();
		return;
	}
	std::exception_ptr error;
	try
	{
		message.function();
	}
	catch(...)
	{
		// The sender is told instead of the consumer: it asked for the result.
		error = std::current_exception();
	}
	std::lock_guard<std::mutex> lock(m_doneNotifyMutex);
	message.completion->error = error;
	message.completion->done = true;
	m_callFinished.notify_all();
}

bool CMailBox::IsPending() const
{
	return m_pendingCount != 0;
}

void CMailBox::WaitForCall()
{
	NoteConsumer();
	std::unique_lock<std::mutex> lock(m_callMutex);
	m_waitCondition.wait(lock, [this]() { return !m_calls.empty(); });
}

void CMailBox::WaitForCallTimed()
{
	NoteConsumer();
	std::unique_lock<std::mutex> lock(m_callMutex);
	// May return with the queue still empty; ReceiveCall then does nothing.
	m_waitCondition.wait_for(lock, WAIT_STEP, [this]() { return !m_calls.empty(); });
}
