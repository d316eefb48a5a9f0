/*
 * Tests the scrolling list of save icons on a real window whose client area is 120 by 300 pixels.
 * The fixture scans one card with five saves and one with none, and records each selection the
 * view reports. Input is sent as window messages, and scroll offsets, indices and recorded saves
 * are compared with numbers worked out from the tile size. Drawing happens on a render thread, so
 * tests that depend on it wait for the frame counter to advance before they look at the screen.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <memory>
#include <vector>
#include "tests/TestSupport.h"
#include "tests/XvfbScreen.h"
#include "tests/framework/win32/TestWindow.h"
#include "tests/ui_win32/saves/SaveFixtures.h"
#include "ui_win32/MemoryCardView.h"
#include "ui_win32/saves/MemoryCard.h"

using namespace SaveFixtures;

namespace
{
	const int CLIENT_WIDTH = 120;
	const int CLIENT_HEIGHT = 300;

	// A red triangle over the middle of a tile (the tile's view puts (x, y,
	// z) at (x, -y - 2, -z - 7)).
	Bytes TriangleIcon()
	{
		// Each texel is 0x801F, whose low five bits are full red. Widened to eight bits, 31
		// becomes 31 * 8 = 0xF8, the 0xF80000 the screen test looks for.
		Bytes texture;
		for(int i = 0; i < 128 * 128; i++)
		{
			Append16(texture, 0x801F);
		}
		// Taking 4096 as one unit, the corners are (-2, -4), (2, -4) and (0, 0). The view's -y - 2
		// moves them to heights 2, 2 and -2, so the triangle is centred on the tile.
		return Icon(1, 7, {{{-8192, -16384, 0}, 2048, 2048}, {{8192, -16384, 0}, 2048, 2048}, {{0, 0, 0}, 2048, 2048}},
		            {{0, {}}}, texture);
	}

	class MemoryCardViewTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			for(const char* id : {"SAVE0", "SAVE1", "SAVE2", "SAVE3", "SAVE4"})
			{
				std::filesystem::path folder = m_folder.Path() / "mc0" / id;
				std::filesystem::create_directories(folder);
				TestSupport::WriteFile(folder / "icon.sys", TextOf(IconSys(id, 0, "icon.ico")));
				TestSupport::WriteFile(folder / "icon.ico", TextOf(TriangleIcon()));
			}
			std::filesystem::create_directories(m_folder.Path() / "mc1");
			// The view gets plain pointers to these cards, so they are kept as members and outlive
			// it. Their saves are read here, before a test hands a card over.
			m_card = std::make_unique<CMemoryCard>(m_folder.Path() / "mc0");
			m_card->ScanSaves();
			m_emptyCard = std::make_unique<CMemoryCard>(m_folder.Path() / "mc1");
			m_emptyCard->ScanSaves();

			m_parent = std::make_unique<TestSupport::CTestWindow>(400, 400, WS_POPUP | WS_VISIBLE);
			// A client area of 120 x 300 beside the scroll bar, inside the edge.
			RECT rect = {0, 0, CLIENT_WIDTH, CLIENT_HEIGHT};
			AdjustWindowRectEx(&rect, WS_CHILD | WS_VSCROLL, FALSE, WS_EX_CLIENTEDGE);
			// AdjustWindowRectEx leaves out the scroll bar even when WS_VSCROLL is given, so its
			// width is added by hand. The adjusted rectangle starts at negative coordinates
			// because of the edge, and the next line moves it back to the parent's corner.
			rect.right += GetSystemMetrics(SM_CXVSCROLL);
			OffsetRect(&rect, -rect.left, -rect.top);
			m_view = std::make_unique<CMemoryCardView>(m_parent->m_hWnd, rect);
			// Connected before a test sets a card, so that the very first selection is recorded
			// too.
			m_connection =
			    m_view->OnSelectionChange.connect([this](const CSave* save) { m_selections.push_back(save); });
			TestSupport::PumpMessages();
		}

		void TearDown() override
		{
			// The slot captures this fixture, so it is cut off first and nothing reported while
			// the view is torn down reaches m_selections.
			m_connection.disconnect();
			m_view.reset();
			m_parent.reset();
		}

		SCROLLINFO ScrollInfo()
		{
			SCROLLINFO info = {};
			info.cbSize = sizeof(info);
			info.fMask = SIF_ALL;
			GetScrollInfo(m_view->m_hWnd, SB_VERT, &info);
			return info;
		}

		// Gives up after 500 rounds of at least 5 ms, about 2.5 seconds, so a stalled render
		// thread fails the test instead of hanging it. Messages are pumped meanwhile because this
		// thread owns the window.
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

		// Takes client coordinates and reads the pixel from the X server's screen, so it sees what
		// was really presented and not what the view believes it drew.
		uint32_t ScreenPixel(int x, int y)
		{
			POINT point = {x, y};
			ClientToScreen(m_view->m_hWnd, &point);
			return TestSupport::CXvfbScreen::GetPixel(point.x, point.y);
		}

		TestSupport::CTempDirectory m_folder;
		std::unique_ptr<CMemoryCard> m_card;
		std::unique_ptr<CMemoryCard> m_emptyCard;
		std::unique_ptr<TestSupport::CTestWindow> m_parent;
		std::unique_ptr<CMemoryCardView> m_view;
		boost::signals2::connection m_connection;
		std::vector<const CSave*> m_selections;
	};
}

TEST_F(MemoryCardViewTest, FiveSavesScrollInSquareTiles)
{
	RECT client = {};
	GetClientRect(m_view->m_hWnd, &client);
	ASSERT_EQ(CLIENT_WIDTH, client.right);
	ASSERT_EQ(CLIENT_HEIGHT, client.bottom);
	m_view->SetMemoryCard(m_card.get());
	// Setting a card selects its first save and reports it exactly once.
	ASSERT_EQ(1U, m_selections.size());
	EXPECT_EQ(m_card->GetSaveByIndex(0), m_selections.back());
	// Tiles are as high as the client area is wide, here 120.
	EXPECT_EQ(120, m_view->GetItemHeight());
	// 5 x 120 - 300.
	EXPECT_EQ(0, ScrollInfo().nMin);
	EXPECT_EQ(300, ScrollInfo().nMax);
	// Three pages reach 105, so a page is 35 pixels and not the height of the window.
	for(int i = 0; i < 3; i++)
	{
		SendMessageW(m_view->m_hWnd, WM_VSCROLL, SB_PAGEDOWN, 0);
	}
	EXPECT_EQ(105, m_view->GetScrollOffset());
	EXPECT_EQ(105, ScrollInfo().nPos);
	// (10 + 105) / 120 and (200 + 105) / 120.
	SendMessageW(m_view->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
	EXPECT_EQ(0, m_view->GetSelectedIndex());
	SendMessageW(m_view->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 200));
	EXPECT_EQ(2, m_view->GetSelectedIndex());
	EXPECT_EQ(m_card->GetSaveByIndex(2), m_selections.back());

	// Lines of 5, the wheel by 35 each way, all clamped to 0..300.
	SendMessageW(m_view->m_hWnd, WM_VSCROLL, SB_LINEUP, 0);
	EXPECT_EQ(100, m_view->GetScrollOffset());
	SendMessageW(m_view->m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
	EXPECT_EQ(135, m_view->GetScrollOffset());
	SendMessageW(m_view->m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
	EXPECT_EQ(100, m_view->GetScrollOffset());
	// From 100, ten pages of 35 would reach 450. The offset stops at 300, where the last tile ends
	// at the bottom edge.
	for(int i = 0; i < 10; i++)
	{
		SendMessageW(m_view->m_hWnd, WM_VSCROLL, SB_PAGEDOWN, 0);
	}
	EXPECT_EQ(300, m_view->GetScrollOffset());

	// Down to the last save and no further; Up brings the first tile back
	// into view.
	for(int i = 0; i < 4; i++)
	{
		SendMessageW(m_view->m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
	}
	EXPECT_EQ(4, m_view->GetSelectedIndex());
	for(int i = 0; i < 4; i++)
	{
		SendMessageW(m_view->m_hWnd, WM_KEYDOWN, VK_UP, 0);
	}
	EXPECT_EQ(0, m_view->GetSelectedIndex());
	EXPECT_EQ(0, m_view->GetScrollOffset());
	SendMessageW(m_view->m_hWnd, WM_KEYDOWN, VK_UP, 0);
	EXPECT_EQ(0, m_view->GetSelectedIndex());
	// Save 3's tile ends at 480: the offset that shows it whole is 180.
	m_view->SetSelectedIndex(2);
	SendMessageW(m_view->m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
	EXPECT_EQ(180, m_view->GetScrollOffset());
}

TEST_F(MemoryCardViewTest, CardWithoutSavesSelectsNone)
{
	// An empty card still reports a selection, a null one, so listeners learn that nothing is
	// selected. The scroll range is 0 and not 0 * 120 - 300.
	m_view->SetMemoryCard(m_emptyCard.get());
	ASSERT_EQ(1U, m_selections.size());
	EXPECT_EQ(nullptr, m_selections.back());
	EXPECT_EQ(0, ScrollInfo().nMax);
	SendMessageW(m_view->m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
	EXPECT_EQ(-1, m_view->GetSelectedIndex());
	EXPECT_EQ(nullptr, m_selections.back());
	SendMessageW(m_view->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
	EXPECT_EQ(nullptr, m_selections.back());
	m_view->SetMemoryCard(nullptr);
	EXPECT_EQ(nullptr, m_selections.back());
	// The render thread must keep producing frames even with no card set.
	WaitFrames(2);
}

TEST_F(MemoryCardViewTest, TilesReachTheScreen)
{
	if(!TestSupport::CXvfbScreen::IsAvailable())
	{
		GTEST_SKIP() << "no Xvfb screen file";
	}
	m_view->SetMemoryCard(m_card.get());
	WaitFrames(3);
	// The selected tile on black, the next one on white; the icon's red in
	// the middle of each.
	EXPECT_EQ(0x000000U, ScreenPixel(3, 3));
	EXPECT_EQ(0xF80000U, ScreenPixel(60, 60));
	EXPECT_EQ(0xFFFFFFU, ScreenPixel(3, 123));
	EXPECT_EQ(0xF80000U, ScreenPixel(60, 180));
	// At offset 0, y = 130 falls in tile 130 / 120 = 1. The backgrounds of the first two tiles
	// should then swap, once new frames have been drawn.
	SendMessageW(m_view->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 130));
	WaitFrames(3);
	EXPECT_EQ(0xFFFFFFU, ScreenPixel(3, 3));
	EXPECT_EQ(0x000000U, ScreenPixel(3, 123));
}

TEST_F(MemoryCardViewTest, DestroyingTheWindowEndsTheRenderThreadFirst)
{
	m_view->SetMemoryCard(m_card.get());
	WaitFrames(2);
	EXPECT_TRUE(m_view->IsRenderThreadRunning());
	// DestroyWindow returns after the window has handled its destruction, so the thread must
	// already have ended by the next line.
	DestroyWindow(m_view->m_hWnd);
	EXPECT_FALSE(m_view->IsRenderThreadRunning());
	// The handle no longer names a window, so it is cleared before TearDown deletes the view.
	m_view->m_hWnd = nullptr;
}
