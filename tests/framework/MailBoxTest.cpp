/*
 * Exercises a mailbox that carries calls from sending threads to one consuming thread. SendCall
 * queues a function, ReceiveCall runs one queued function on the thread that calls it, and a
 * second argument of true makes the sender wait until the function has run or thrown. Some tests
 * do both ends on one thread; others start a CConsumer, declared after the mailbox so that its
 * thread is joined before the mailbox goes.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>
#include "framework/MailBox.h"

namespace
{
	// A consumer thread in the pattern of the GS and IPU threads.
	class CConsumer
	{
	public:
		explicit CConsumer(CMailBox& mailBox, std::function<void()> beforeReceive = nullptr)
		    : m_mailBox(mailBox)
		    , m_beforeReceive(std::move(beforeReceive))
		    , m_thread([this]() { Run(); })
		{
		}
		~CConsumer()
		{
			// Nothing is posted to wake the thread; it notices m_end once its timed wait runs out,
			// so destruction may take about one wait step.
			m_end = true;
			m_thread.join();
		}
		std::thread::id GetId() const
		{
			return m_thread.get_id();
		}

	private:
		void Run()
		{
			while(!m_end)
			{
				m_mailBox.WaitForCallTimed();
				// The hook runs while the call is queued but not started, which lets a test hold
				// the sender in its wait for as long as it needs.
				if(m_mailBox.IsPending() && m_beforeReceive)
				{
					m_beforeReceive();
				}
				while(m_mailBox.IsPending())
				{
					m_mailBox.ReceiveCall();
				}
			}
		}

		CMailBox& m_mailBox;
		std::function<void()> m_beforeReceive;
		std::atomic<bool> m_end{false};
		// Declared last because members are initialised in this order: Run uses all the others and
		// may start at once.
		std::thread m_thread;
	};

	void WaitUntil(const std::function<bool()>& condition)
	{
		while(!condition())
		{
			std::this_thread::yield();
		}
	}
}

TEST(MailBoxTest, UnwaitedCallsRunInPostingOrder)
{
	CMailBox mailBox;
	std::vector<int> order;
	EXPECT_FALSE(mailBox.IsPending());
	// Receiving from an empty mailbox returns without doing anything; it neither blocks nor
	// throws.
	mailBox.ReceiveCall();
	for(int i = 1; i <= 3; i++)
	{
		mailBox.SendCall([&order, i]() { order.push_back(i); });
	}
	EXPECT_TRUE(mailBox.IsPending());
	mailBox.ReceiveCall();
	EXPECT_EQ(order, std::vector<int>{1});
	while(mailBox.IsPending())
	{
		mailBox.ReceiveCall();
	}
	EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
	mailBox.ReceiveCall();
	EXPECT_EQ(order.size(), 3u);
}

TEST(MailBoxTest, WaitedCallReturnsAfterItRan)
{
	CMailBox mailBox;
	CConsumer consumer(mailBox);
	for(int i = 0; i < 50; i++)
	{
		std::thread::id ranOn;
		bool ran = false;
		mailBox.SendCall(
		    [&]()
		    {
			    ranOn = std::this_thread::get_id();
			    ran = true;
		    },
		    true);
		EXPECT_TRUE(ran);
		EXPECT_EQ(ranOn, consumer.GetId());
	}
	EXPECT_FALSE(mailBox.IsPending());
}

TEST(MailBoxTest, CallRunBeforeTheSenderWaitsStillReleasesIt)
{
	CMailBox mailBox;
	std::atomic<bool> ran(false);
	// The pump runs before the first wait: hold the sender there until the
	// consumer is done with the call.
	mailBox.SetMessagePump([&]() { WaitUntil([&]() { return ran.load(); }); });
	CConsumer consumer(mailBox);
	mailBox.SendCall([&]() { ran = true; }, true);
	EXPECT_TRUE(ran);
}

TEST(MailBoxTest, WaitingSenderKeepsPumping)
{
	CMailBox mailBox;
	std::atomic<int> pumpCount(0);
	mailBox.SetMessagePump([&]() { pumpCount++; });
	// Nothing signals the sender until it has pumped three times, so it must
	// wake by itself between the pumps.
	CConsumer consumer(mailBox, [&]() { WaitUntil([&]() { return pumpCount >= 3; }); });
	bool ran = false;
	mailBox.SendCall([&]() { ran = true; }, true);
	EXPECT_TRUE(ran);
	EXPECT_GE(pumpCount, 3);
}

TEST(MailBoxTest, UnwaitedSendsDoNotPump)
{
	CMailBox mailBox;
	int pumpCount = 0;
	mailBox.SetMessagePump([&]() { pumpCount++; });
	mailBox.SendCall([]() {});
	EXPECT_EQ(pumpCount, 0);
}

TEST(MailBoxTest, WaitForCallTimedWaitsAboutOneStep)
{
	CMailBox mailBox;
	auto start = std::chrono::steady_clock::now();
	mailBox.WaitForCallTimed();
	auto elapsed = std::chrono::steady_clock::now() - start;
	// The lower bound only: how much later it returns depends on the host.
	EXPECT_GE(elapsed, std::chrono::milliseconds(90));

	mailBox.SendCall([]() {});
	// Both waits return while a call is queued, and neither takes it off the queue. WaitForCall
	// has no time limit, so it would hang here if it needed a fresh post.
	mailBox.WaitForCallTimed();
	mailBox.WaitForCall();
	EXPECT_TRUE(mailBox.IsPending());
}

TEST(MailBoxTest, WaitForCallWakesOnAPost)
{
	CMailBox mailBox;
	std::atomic<bool> woke(false);
	std::thread consumer(
	    [&]()
	    {
		    mailBox.WaitForCall();
		    woke = true;
		    mailBox.ReceiveCall();
	    });
	mailBox.SendCall([]() {}, true);
	consumer.join();
	EXPECT_TRUE(woke);
}

TEST(MailBoxTest, WaitedCallFromTheConsumerRunsInline)
{
	CMailBox mailBox;
	CConsumer consumer(mailBox);
	std::vector<int> order;
	mailBox.SendCall(
	    [&]()
	    {
		    order.push_back(1);
		    // Queued, this would wait for the thread that is running it.
		    mailBox.SendCall([&]() { order.push_back(2); }, true);
		    order.push_back(3);
	    },
	    true);
	EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(MailBoxTest, FailureOfAWaitedCallReachesTheSender)
{
	CMailBox mailBox;
	CConsumer consumer(mailBox);
	try
	{
		// The exception has to cross back to this thread: left to escape the consumer's thread
		// function, it would end the process.
		mailBox.SendCall([]() { throw std::runtime_error("Invalid file handle."); }, true);
		FAIL() << "no exception";
	}
	catch(const std::runtime_error& error)
	{
		EXPECT_STREQ(error.what(), "Invalid file handle.");
	}
	// An empty call fails the same way, and the consumer lives on.
	EXPECT_THROW(mailBox.SendCall(CMailBox::FunctionType(), true), std::bad_function_call);
	bool ran = false;
	mailBox.SendCall([&]() { ran = true; }, true);
	EXPECT_TRUE(ran);
}

TEST(MailBoxTest, FailureOfAnUnwaitedCallReachesTheConsumer)
{
	CMailBox mailBox;
	bool after = false;
	mailBox.SendCall([]() { throw std::runtime_error("Illegal instruction."); });
	mailBox.SendCall([&]() { after = true; });
	// The failing call is gone from the queue although it threw, and the one behind it is
	// untouched.
	EXPECT_THROW(mailBox.ReceiveCall(), std::runtime_error);
	EXPECT_TRUE(mailBox.IsPending());
	mailBox.ReceiveCall();
	EXPECT_TRUE(after);
	mailBox.SendCall(CMailBox::FunctionType());
	EXPECT_THROW(mailBox.ReceiveCall(), std::bad_function_call);
}

TEST(MailBoxTest, ManySendersOneConsumer)
{
	CMailBox mailBox;
	CConsumer consumer(mailBox);
	std::atomic<int> sum(0);
	std::vector<std::thread> senders;
	for(int t = 0; t < 4; t++)
	{
		senders.emplace_back(
		    [&, t]()
		    {
			    for(int i = 0; i < 200; i++)
			    {
				    // Waits on every tenth call, at a different offset for each sender, so waited
				    // and unwaited calls mix.
				    mailBox.SendCall([&sum]() { sum++; }, (i % 10) == t);
			    }
			    // Posted last by this sender, and calls run in posting order, so its return means
			    // the 200 before it have run. Without it the sum could be read too early.
			    mailBox.SendCall([]() {}, true);
		    });
	}
	for(auto& sender : senders)
	{
		sender.join();
	}
	EXPECT_EQ(sum, 800);
}
