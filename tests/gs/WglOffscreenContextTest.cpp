/*
 * Draws blue over red in a windowless GL context on a second thread and follows the picture to a
 * real window, then checks how context creation fails and recovers. The GL calls and the context's
 * lifetime stay on that second thread, while the test's thread owns the window and pumps its
 * messages.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/glew.h>
#include <atomic>
#include <thread>
#include "gs/WglOffscreenContext.h"
#include "tests/XvfbScreen.h"
#include "tests/framework/win32/TestWindow.h"

namespace
{
	// Runs the call on a thread of its own, as a render thread, pumping this
	// thread's messages until it ends.
	void RunOnRenderThread(const std::function<void()>& call)
	{
		std::atomic<bool> done(false);
		std::thread thread(
		    [&]()
		    {
			    call();
			    done = true;
		    });
		// A plain join would leave the window's messages unanswered, and the render thread could
		// block on them.
		while(!done)
		{
			TestSupport::PumpMessages();
			Sleep(1);
		}
		thread.join();
	}
}

TEST(WglOffscreenContextTest, FrameDrawnOffScreenReachesTheWindow)
{
	TestSupport::CTestWindow window(64, 48, WS_POPUP | WS_VISIBLE);
	TestSupport::PumpMessages();
	uint8_t read[4] = {};
	bool created = false;
	RunOnRenderThread(
	    [&]()
	    {
		    CWglOffscreenContext context;
		    created = context.Create() == CWglOffscreenContext::RESULT_OK;
		    if(!created)
		    {
			    return;
		    }
		    context.PrepareFramebuffer(64, 48);
		    glViewport(0, 0, 64, 48);
		    glClearColor(0, 0, 1, 1);
		    glClear(GL_COLOR_BUFFER_BIT);
		    // The lower half red: GL's rows count from the bottom.
		    glEnable(GL_SCISSOR_TEST);
		    glScissor(0, 0, 64, 24);
		    glClearColor(1, 0, 0, 1);
		    glClear(GL_COLOR_BUFFER_BIT);
		    glDisable(GL_SCISSOR_TEST);
		    // Row 5 from the bottom lies in the red half, so red reads 255 and blue 0.
		    glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, read);
		    context.Present(window.m_hWnd, 64, 48);
		    GdiFlush();
	    });
	ASSERT_TRUE(created);
	EXPECT_EQ(255, read[0]);
	EXPECT_EQ(0, read[2]);
	if(!TestSupport::CXvfbScreen::IsAvailable())
	{
		return;
	}
	POINT origin = {0, 0};
	ClientToScreen(window.m_hWnd, &origin);
	// No 24-bit colour equals this start value.
	uint32_t top = ~0U, bottom = ~0U;
	// Presenting may reach the screen late, so this polls for up to about a second. Screen rows
	// count from the top: row 5 is blue, row 40 red.
	for(int attempt = 0; attempt < 50; attempt++)
	{
		TestSupport::PumpMessages();
		top = TestSupport::CXvfbScreen::GetPixel(origin.x + 10, origin.y + 5);
		bottom = TestSupport::CXvfbScreen::GetPixel(origin.x + 10, origin.y + 40);
		if(top == 0x0000FF && bottom == 0xFF0000)
		{
			break;
		}
		Sleep(20);
	}
	EXPECT_EQ(0x0000FFU, top);
	EXPECT_EQ(0xFF0000U, bottom);
}

TEST(WglOffscreenContextTest, FailedPixelFormatLeavesNoContext)
{
	RunOnRenderThread(
	    [&]()
	    {
		    CWglOffscreenContext context;
		    // Returning 0 is how a pixel format chooser reports failure.
		    EXPECT_EQ(CWglOffscreenContext::RESULT_NO_PIXEL_FORMAT,
		              context.Create([](HDC, const PIXELFORMATDESCRIPTOR&) { return 0; }));
		    EXPECT_EQ(nullptr, context.GetRenderContext());
		    EXPECT_EQ(nullptr, wglGetCurrentContext());
		    // Made again after the failure, and released by Destroy.
		    ASSERT_EQ(CWglOffscreenContext::RESULT_OK, context.Create());
		    EXPECT_EQ(context.GetRenderContext(), wglGetCurrentContext());
		    context.Destroy();
		    EXPECT_EQ(nullptr, wglGetCurrentContext());
	    });
}
