#include <gtest/gtest.h>
#include <windows.h>
#include <cmath>
#include <functional>
#include <memory>
#include "framework/Platform.h"
#include "tests/TestSupport.h"
#include "tests/XvfbScreen.h"
#include "tests/framework/win32/TestWindow.h"
#include "tests/ui_win32/saves/SaveFixtures.h"
#include "ui_win32/SaveViewIconViewWnd.h"
#include "ui_win32/resource.h"
#include "ui_win32/saves/Save.h"

using namespace SaveFixtures;

namespace
{
	const int VIEW_WIDTH = 200;
	const int VIEW_HEIGHT = 160;

	// A triangle around the centre of the view when it faces the viewer
	// (the preview puts (x, y, z) at (x, -y - 2, -z - 7) in eye space), in
	// one texel value.
	Bytes TriangleIcon(uint16_t texel)
	{
		Bytes texture;
		for(int i = 0; i < 128 * 128; i++)
		{
			Append16(texture, texel);
		}
		return Icon(1, 7, {{{-8192, -16384, 0}, 2048, 2048}, {{8192, -16384, 0}, 2048, 2048}, {{0, 0, 0}, 2048, 2048}},
		            {{0, {}}}, texture);
	}

	// Within a few steps per channel: the gradient's interpolation is not
	// exact at a row's centre.
	bool IsNear(uint32_t pixel, uint32_t expected)
	{
		for(int channel = 0; channel < 3; channel++)
		{
			int value = (pixel >> (8 * channel)) & 0xFF;
			int wanted = (expected >> (8 * channel)) & 0xFF;
			if(value < wanted - 3 || value > wanted + 3)
			{
				return false;
			}
		}
		return true;
	}

	class SaveViewIconViewWndTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			std::filesystem::path folder = m_card.Path() / "BASLUS-00001";
			std::filesystem::create_directories(folder);
			TestSupport::WriteFile(folder / "icon.sys", TextOf(IconSys("T", 0, "icon.ico", "copy.ico", "del.ico")));
			TestSupport::WriteFile(folder / "icon.ico", TextOf(TriangleIcon(0x801F)));
			// Blue; the copying icon is missing.
			TestSupport::WriteFile(folder / "del.ico", TextOf(TriangleIcon(0xFC00)));
			m_save = std::make_unique<CSave>(folder);
			m_parent = std::make_unique<TestSupport::CTestWindow>(320, 240, WS_POPUP | WS_VISIBLE);
			RECT rect = {0, 0, VIEW_WIDTH, VIEW_HEIGHT};
			m_view = std::make_unique<CSaveView::CIconViewWnd>(m_parent->m_hWnd, rect);
			TestSupport::PumpMessages();
		}

		void TearDown() override
		{
			m_view.reset();
			m_parent.reset();
		}

		// Lets the render thread draw a few more frames.
		void WaitFrames(uint32_t count)
		{
			uint32_t target = m_view->GetFrameCount() + count;
			for(int i = 0; i < 500 && m_view->GetFrameCount() < target; i++)
			{
				TestSupport::PumpMessages();
				Sleep(5);
			}
			ASSERT_GE(m_view->GetFrameCount(), target);
		}

		// A pixel of the view's client area on the screen, 0xRRGGBB.
		uint32_t ScreenPixel(int x, int y)
		{
			POINT point = {x, y};
			ClientToScreen(m_view->m_hWnd, &point);
			return TestSupport::CXvfbScreen::GetPixel(point.x, point.y);
		}

		void Send(UINT message, WPARAM wparam, int x, int y)
		{
			SendMessageW(m_view->m_hWnd, message, wparam, MAKELPARAM(x, y));
		}

		// Holds the icon still, facing the viewer: a drag from the centre
		// back by the turn it has made.
		void FaceTheViewer()
		{
			Send(WM_LBUTTONDOWN, MK_LBUTTON, 100, 80);
			double turned = m_view->GetPreview().rotationY;
			Send(WM_MOUSEMOVE, MK_LBUTTON, 100 - static_cast<int>(turned), 80);
			// (A turn of its own may have landed as the button went down.)
			ASSERT_NEAR(0.0, m_view->GetPreview().rotationY.load(), 1.0);
		}

		TestSupport::CTempDirectory m_card;
		std::unique_ptr<CSave> m_save;
		std::unique_ptr<TestSupport::CTestWindow> m_parent;
		std::unique_ptr<CSaveView::CIconViewWnd> m_view;
	};
}

TEST_F(SaveViewIconViewWndTest, PreviewReachesTheScreenWithGradientAndIcon)
{
	if(!TestSupport::CXvfbScreen::IsAvailable())
	{
		GTEST_SKIP() << "no Xvfb screen file";
	}
	m_view->SetSave(m_save.get());
	FaceTheViewer();
	WaitFrames(3);
	EXPECT_PRED2(IsNear, ScreenPixel(VIEW_WIDTH / 2, 0), 0x808080U);
	EXPECT_PRED2(IsNear, ScreenPixel(2, VIEW_HEIGHT / 2), 0xFFFFFFU);
	EXPECT_EQ(0xF80000U, ScreenPixel(VIEW_WIDTH / 2, VIEW_HEIGHT / 2));

	// A missing icon shows the gradient alone; another kind its own icon.
	m_view->SetIconType(CSaveView::ICON_COPYING);
	WaitFrames(3);
	EXPECT_PRED2(IsNear, ScreenPixel(VIEW_WIDTH / 2, VIEW_HEIGHT / 2), 0xFFFFFFU);
	m_view->SetIconType(CSaveView::ICON_DELETING);
	WaitFrames(3);
	EXPECT_EQ(0x0000F8U, ScreenPixel(VIEW_WIDTH / 2, VIEW_HEIGHT / 2));
	m_view->SetIconType(CSaveView::ICON_NORMAL);
	WaitFrames(3);
	EXPECT_EQ(0xF80000U, ScreenPixel(VIEW_WIDTH / 2, VIEW_HEIGHT / 2));
	m_view->SetSave(nullptr);
	WaitFrames(3);
	EXPECT_PRED2(IsNear, ScreenPixel(VIEW_WIDTH / 2, VIEW_HEIGHT / 2), 0xFFFFFFU);
}

TEST_F(SaveViewIconViewWndTest, DragTurnsByOneDegreePerPixelAndHoldsTheTurn)
{
	const CIconPreview& preview = m_view->GetPreview();
	WaitFrames(2);
	// Turning by itself, a degree a frame.
	EXPECT_GT(preview.rotationY.load(), 0.0);
	Send(WM_LBUTTONDOWN, MK_LBUTTON, 50, 40);
	double start = preview.rotationY;
	WaitFrames(3);
	// Held: no turn of its own (one may have been on its way).
	double held = preview.rotationY;
	EXPECT_NEAR(start, held, 1.0);
	Send(WM_MOUSEMOVE, MK_LBUTTON, 140, 40);
	// The rotation at the press plus 90: start may hold one more degree,
	// a frame's that landed as the button went down.
	double turned = preview.rotationY;
	EXPECT_NEAR(start + 90, turned, 1.0);
	EXPECT_EQ(0.0, preview.rotationX.load());
	Send(WM_MOUSEMOVE, MK_LBUTTON, 140, 10);
	EXPECT_EQ(-30.0, preview.rotationX.load());
	Send(WM_MOUSEMOVE, MK_LBUTTON, 140, 40);
	WaitFrames(3);
	EXPECT_EQ(turned, preview.rotationY.load());
	Send(WM_MOUSEMOVE, MK_LBUTTON, 50, 40);
	EXPECT_EQ(turned - 90, preview.rotationY.load());
	Send(WM_LBUTTONUP, 0, 50, 40);
	WaitFrames(3);
	EXPECT_GT(preview.rotationY.load(), turned - 90);
	// A move without the drag changes nothing.
	double after = preview.rotationY;
	Send(WM_MOUSEMOVE, 0, 0, 0);
	EXPECT_EQ(0.0, preview.rotationX.load());
	EXPECT_LE(after, preview.rotationY.load());
}

TEST_F(SaveViewIconViewWndTest, WheelMovesTheZoomBySevenTenths)
{
	const CIconPreview& preview = m_view->GetPreview();
	EXPECT_EQ(-7.0, preview.zoom.load());
	SendMessageW(m_view->m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
	EXPECT_NEAR(-7.7, preview.zoom.load(), 1e-12);
	SendMessageW(m_view->m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
	EXPECT_NEAR(-8.4, preview.zoom.load(), 1e-12);
	SendMessageW(m_view->m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
	EXPECT_NEAR(-7.7, preview.zoom.load(), 1e-12);
}

TEST_F(SaveViewIconViewWndTest, CursorsAreTheOpenHandAndWhileDraggingTheClosedOne)
{
	HCURSOR open = LoadCursorW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDC_ICONVIEW_HAND_OPEN));
	HCURSOR closed = LoadCursorW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDC_ICONVIEW_HAND_CLOSED));
	ASSERT_NE(nullptr, open);
	ASSERT_NE(nullptr, closed);
	ASSERT_NE(open, closed);
	SendMessageW(m_view->m_hWnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(m_view->m_hWnd),
	             MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
	EXPECT_EQ(open, GetCursor());
	Send(WM_LBUTTONDOWN, MK_LBUTTON, 10, 10);
	EXPECT_EQ(closed, GetCursor());
	SendMessageW(m_view->m_hWnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(m_view->m_hWnd),
	             MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
	EXPECT_EQ(closed, GetCursor());
	Send(WM_LBUTTONUP, 0, 10, 10);
	EXPECT_EQ(open, GetCursor());
}

TEST_F(SaveViewIconViewWndTest, DestroyingTheWindowEndsTheRenderThreadFirst)
{
	m_view->SetSave(m_save.get());
	WaitFrames(2);
	EXPECT_TRUE(m_view->IsRenderThreadRunning());
	bool runningInDestroy = true;
	// The window's WM_DESTROY has returned once DestroyWindow has.
	DestroyWindow(m_view->m_hWnd);
	runningInDestroy = m_view->IsRenderThreadRunning();
	EXPECT_FALSE(runningInDestroy);
	m_view->m_hWnd = nullptr;
}
