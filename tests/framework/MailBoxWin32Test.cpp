/*
 * Checks that a sender waiting on a mailbox keeps its own window messages moving. Each test starts
 * a thread that takes one call, queues a message for the sending thread, and then sends a waited
 * call.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <thread>
#include "framework/MailBox.h"

namespace
{
	const UINT WM_TEST_PING = WM_APP + 1;
	std::atomic<int> g_pingCount(0);

	LRESULT CALLBACK TestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
	{
		if(message == WM_TEST_PING)
		{
			g_pingCount++;
			return 0;
		}
		return DefWindowProcW(window, message, wParam, lParam);
	}

	HWND CreateTestWindow()
	{
		WNDCLASSW windowClass = {};
		windowClass.lpfnWndProc = TestWindowProc;
		windowClass.hInstance = GetModuleHandleW(nullptr);
		windowClass.lpszClassName = L"MailBoxTestWindow";
		RegisterClassW(&windowClass);
		return CreateWindowExW(0, L"MailBoxTestWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
		                       GetModuleHandleW(nullptr), nullptr);
	}
}

TEST(MailBoxWin32Test, WaitingSenderDispatchesItsWindowMessages)
{
	HWND window = CreateTestWindow();
	ASSERT_NE(window, nullptr);
	g_pingCount = 0;
	CMailBox mailBox;
	std::thread consumer(
	    [&]()
	    {
		    mailBox.WaitForCall();
		    // Run the call only once the sender's window has answered.
		    while(g_pingCount == 0)
		    {
			    std::this_thread::yield();
		    }
		    mailBox.ReceiveCall();
	    });
	// Posting only queues the ping for this thread. If SendCall did not dispatch it while waiting,
	// the consumer would never reach ReceiveCall and both threads would hang.
	PostMessageW(window, WM_TEST_PING, 0, 0);
	bool ran = false;
	mailBox.SendCall([&]() { ran = true; }, true);
	consumer.join();
	EXPECT_TRUE(ran);
	EXPECT_EQ(g_pingCount, 1);
	DestroyWindow(window);
}

TEST(MailBoxWin32Test, QuitMessageSurvivesTheWait)
{
	CMailBox mailBox;
	std::thread consumer(
	    [&]()
	    {
		    mailBox.WaitForCall();
		    mailBox.ReceiveCall();
	    });
	PostQuitMessage(7);
	mailBox.SendCall([]() {}, true);
	consumer.join();
	MSG message = {};
	// The quit request must still be in this thread's queue, with its exit code of 7, or an outer
	// message loop would never learn that it should end.
	ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
	EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
	EXPECT_EQ(message.wParam, 7u);
}
