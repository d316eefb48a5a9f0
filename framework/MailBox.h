#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// A queue of calls run one at a time, in posting order, on one consumer
// thread. A sender may wait for its call; while it waits it keeps its own
// thread's window messages flowing through the message pump.
class CMailBox
{
public:
	typedef std::function<void()> FunctionType;
	typedef std::function<void()> MessagePumpType;

	CMailBox();
	virtual ~CMailBox() = default;

	CMailBox(const CMailBox&) = delete;
	CMailBox& operator=(const CMailBox&) = delete;

	// With wait, returns once the consumer has run the call; a failure the
	// call raised is raised again here. A waited call sent from the consumer
	// thread itself (the one that last waited for or took out calls) runs
	// at once, as nothing else could run it.
	void SendCall(const FunctionType& call, bool wait = false);
	// Runs the oldest call, if any. A failure of a call nobody waits for
	// propagates to the consumer.
	void ReceiveCall();
	bool IsPending() const;
	void WaitForCall();
	// Waits at most 100 ms for a call when none is queued.
	void WaitForCallTimed();

	// Run by a waiting sender at least every 100 ms, without any lock held.
	// The Windows build dispatches the thread's window messages by default.
	// Set it before any sender uses the mailbox.
	void SetMessagePump(const MessagePumpType& pump);

private:
	struct COMPLETION
	{
		bool done = false;
		std::exception_ptr error;
	};
	typedef std::shared_ptr<COMPLETION> CompletionPtr;

	struct MESSAGE
	{
		FunctionType function;
		CompletionPtr completion;
	};

	void NoteConsumer();

	std::deque<MESSAGE> m_calls;
	std::mutex m_callMutex;
	std::mutex m_doneNotifyMutex;
	std::condition_variable m_callFinished;
	std::condition_variable m_waitCondition;
	std::atomic<size_t> m_pendingCount;
	std::atomic<std::thread::id> m_consumerThread;
	MessagePumpType m_messagePump;
};
