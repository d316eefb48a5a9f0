#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <chrono>
#include <thread>
#include "framework/win32/ThreadCommand.h"
#include "TestWindow.h"

using Framework::Win32::CThreadCommand;

namespace
{
	enum : uint32_t
	{
		COMMAND_END = 0,
		COMMAND_ADD = 1,
		COMMAND_NOTIFY_WINDOW = 2,
	};

	// A render thread as the memory-card views have: one frame, a 16 ms
	// sleep, a look at the command between frames.
	class CWorker
	{
	public:
		explicit CWorker(HWND window = nullptr)
		    : m_window(window)
		    , m_thread([this] { Loop(); })
		{
		}
		~CWorker()
		{
			if(m_thread.joinable())
			{
				command.SendAndWait(COMMAND_END, 0);
				m_thread.join();
			}
		}
		void Join()
		{
			m_thread.join();
		}

		CThreadCommand command;
		std::atomic<int> frames{0};
		std::atomic<int> framesAtPickup{-1};
		std::atomic<bool> ended{false};

	private:
		void Loop()
		{
			for(;;)
			{
				if(command.IsPending())
				{
					framesAtPickup = frames.load();
					const uint32_t which = command.GetCommand();
					uint32_t result = 0;
					if(which == COMMAND_ADD)
					{
						result = static_cast<uint32_t>(command.GetParameter()) + 1;
					}
					else if(which == COMMAND_NOTIFY_WINDOW)
					{
						// A message to the sender's window while it waits; the
						// timeout only turns a deadlock into a failure.
						NMHDR header = {m_window, command.GetParameter(), 0};
						DWORD_PTR answer = 0;
						if(SendMessageTimeoutW(m_window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header), SMTO_NORMAL,
						                       10000, &answer))
						{
							result = static_cast<uint32_t>(answer);
						}
					}
					command.Complete(result);
					if(which == COMMAND_END)
					{
						ended = true;
						return;
					}
				}
				else
				{
					frames++;
					Sleep(16);
				}
			}
		}

		HWND m_window;
		std::thread m_thread;
	};

	class CNotifiedWindow : public TestSupport::CTestWindow
	{
	public:
		std::atomic<int> received{0};
		DWORD receivedOnThread = 0;

	protected:
		LRESULT OnNotify(WPARAM, NMHDR* header) override
		{
			received++;
			receivedOnThread = GetCurrentThreadId();
			return 100 + header->idFrom;
		}
	};
}

TEST(ThreadCommandTest, CommandIsTakenAtTheNextLookBetweenFrames)
{
	CWorker worker;
	// Let the worker get into its frame-and-sleep rhythm.
	while(worker.frames < 3)
	{
		Sleep(1);
	}
	const int framesBefore = worker.frames;
	const auto start = std::chrono::steady_clock::now();
	EXPECT_EQ(worker.command.SendAndWait(COMMAND_ADD, 41), 42u);
	const auto elapsed =
	    std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
	// Taken after at most the sleep under way: at most one frame in between.
	EXPECT_LE(worker.framesAtPickup - framesBefore, 1);
	EXPECT_FALSE(worker.command.IsPending());
	printf("command completed in %.1f ms\n", elapsed / 1000.0);
}

TEST(ThreadCommandTest, CommandZeroEndsTheWorker)
{
	CWorker worker;
	EXPECT_EQ(worker.command.SendAndWait(COMMAND_END, 0), 0u);
	worker.Join();
	EXPECT_TRUE(worker.ended);
}

TEST(ThreadCommandTest, WorkerMessagingTheWaitingWindowDoesNotDeadlock)
{
	CNotifiedWindow window;
	CWorker worker(window);
	// Answered by the window, on the sender's thread, inside the wait.
	EXPECT_EQ(worker.command.SendAndWait(COMMAND_NOTIFY_WINDOW, 5), 105u);
	EXPECT_EQ(window.received, 1);
	EXPECT_EQ(window.receivedOnThread, GetCurrentThreadId());
}

TEST(ThreadCommandTest, ManyCommandsInARowAllComplete)
{
	CWorker worker;
	for(uint32_t i = 0; i < 50; i++)
	{
		ASSERT_EQ(worker.command.SendAndWait(COMMAND_ADD, i), i + 1);
	}
}
