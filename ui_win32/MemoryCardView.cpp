/*
 * Draws a scrolling list of saves on a render thread while the window's own thread handles input,
 * selection and scrolling. The input handlers write the geometry, scroll offset and selected row
 * to atomics, and the render loop picks them up for its next frame. The card pointer isn't shared
 * that way: it travels as a command that the sender waits on, so once SetMemoryCard returns the
 * previous card is no longer drawn. The thread must be stopped before the window goes.
 */
#include "ui_win32/MemoryCardView.h"
#include <GL/glew.h>
#include <algorithm>
#include "gs/WglOffscreenContext.h"
#include "ui_win32/saves/MemoryCard.h"
#include "ui_win32/saves/MemoryCardTiles.h"

namespace
{
	const wchar_t* const CLASS_NAME = L"CMemoryCardView";
	const int LINE_STEP = 5;
	const int PAGE_STEP = 35;
}

CMemoryCardView::CMemoryCardView(HWND parent, const RECT& rect)
{
	if(!DoesWindowClassExist(CLASS_NAME))
	{
		WNDCLASSEXW windowClass;
		FillWindowClass(windowClass, CLASS_NAME);
		// No CS_OWNDC: frames are copied in with GDI from the render thread.
		windowClass.style = CS_HREDRAW | CS_VREDRAW;
		windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
		RegisterClassExW(&windowClass);
	}
	Create(WS_EX_CLIENTEDGE, CLASS_NAME, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL,
	       rect, parent);
	RECT client = {};
	::GetClientRect(m_hWnd, &client);
	// Sets the geometry from the real client area before the thread starts, so the first frame has
	// a size to work with.
	OnSize(0, client.right, client.bottom);
	// Set before the thread exists, because the thread clears it on its way out; setting it
	// afterwards could overwrite that.
	m_renderThreadRunning = true;
	m_renderThread = std::thread([this]() { RenderThreadProc(); });
}

CMemoryCardView::~CMemoryCardView()
{
	StopRenderThread();
	Destroy();
}

long CMemoryCardView::OnDestroy()
{
	// The thread copies its frames into this window: it ends first.
	StopRenderThread();
	return CWindow::OnDestroy();
}

// Can be called more than once: after the join the thread is no longer joinable. Both the
// destructor and OnDestroy rely on this.
void CMemoryCardView::StopRenderThread()
{
	if(!m_renderThread.joinable())
	{
		return;
	}
	m_command.SendAndWait(COMMAND_STOP, 0);
	m_renderThread.join();
}

// The item count is updated before the scroll range that depends on it. The selection is signalled
// last, when the render thread already has the new card.
void CMemoryCardView::SetMemoryCard(const CMemoryCard* memoryCard)
{
	m_memoryCard = memoryCard;
	m_itemCount = (memoryCard != nullptr) ? static_cast<int>(memoryCard->GetSaveCount()) : 0;
	m_scrollOffset = 0;
	UpdateScrollRange();
	if(m_renderThread.joinable())
	{
		m_command.SendAndWait(COMMAND_SETCARD, reinterpret_cast<uintptr_t>(memoryCard));
	}
	SetSelectedIndex(0);
}

// An index outside the list is stored as it is but signalled as null. With 3 saves, a click below
// the last tile may give 4, and listeners are told that nothing is selected.
void CMemoryCardView::SetSelectedIndex(int index)
{
	m_selectedIndex = index;
	const CSave* save = nullptr;
	if(m_memoryCard != nullptr && index >= 0 && index < m_itemCount)
	{
		save = m_memoryCard->GetSaveByIndex(static_cast<size_t>(index));
	}
	OnSelectionChange(save);
}

// Scrolls by the least that shows the whole tile. With tiles of 100, a client height of 250 and
// offset 0, index 3 spans 300 to 400, so the offset becomes 150.
void CMemoryCardView::EnsureVisible(int index)
{
	int itemHeight = m_itemHeight;
	int top = index * itemHeight;
	if(top < m_scrollOffset)
	{
		SetScrollOffset(top);
	}
	else if(top + itemHeight > m_scrollOffset + m_clientHeight)
	{
		SetScrollOffset(top + itemHeight - m_clientHeight);
	}
	else
	{
		SetScrollOffset(m_scrollOffset);
	}
}

int CMemoryCardView::GetSelectedIndex() const
{
	return m_selectedIndex;
}

int CMemoryCardView::GetScrollOffset() const
{
	return m_scrollOffset;
}

int CMemoryCardView::GetItemHeight() const
{
	return m_itemHeight;
}

uint32_t CMemoryCardView::GetFrameCount() const
{
	return m_frameCount;
}

bool CMemoryCardView::IsRenderThreadRunning() const
{
	return m_renderThreadRunning;
}

// Five tiles of 100 in a client height of 250 can scroll by 250; two tiles fit, and the negative
// difference becomes 0.
int CMemoryCardView::GetMaxScrollOffset() const
{
	return std::max(0, m_itemHeight * m_itemCount - m_clientHeight);
}

void CMemoryCardView::UpdateScrollRange()
{
	SCROLLINFO info = {};
	info.cbSize = sizeof(info);
	// With nothing to scroll the bar is greyed out, not hidden. Hiding it would widen the client
	// area, and the tiles take their size from that width.
	info.fMask = SIF_RANGE | SIF_DISABLENOSCROLL;
	info.nMin = 0;
	info.nMax = GetMaxScrollOffset();
	SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
}

void CMemoryCardView::SetScrollOffset(int offset)
{
	offset = std::clamp(offset, 0, GetMaxScrollOffset());
	m_scrollOffset = offset;
	SCROLLINFO info = {};
	info.cbSize = sizeof(info);
	info.fMask = SIF_POS;
	info.nPos = offset;
	SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
}

long CMemoryCardView::OnSize(unsigned int type, unsigned int width, unsigned int height)
{
	// Square tiles as wide as the list.
	m_clientWidth = static_cast<int>(width);
	m_clientHeight = static_cast<int>(height);
	m_itemWidth = static_cast<int>(width);
	m_itemHeight = static_cast<int>(width);
	m_selectedIndex = 0;
	m_scrollOffset = 0;
	UpdateScrollRange();
	return TRUE;
}

long CMemoryCardView::OnLeftButtonDown(int x, int y)
{
	SetFocus();
	int itemHeight = m_itemHeight;
	// The height is 0 while the client area has no width, and would be divided by below. With
	// tiles of 100 and offset 120, a click at y = 50 gives 170 / 100, row 1.
	if(itemHeight > 0)
	{
		SetSelectedIndex((y + m_scrollOffset) / itemHeight);
	}
	return 0;
}

long CMemoryCardView::OnMouseWheel(short delta)
{
	// A negative delta means the wheel turned towards the user, which moves down the list. The
	// step is the same however large the delta is.
	SetScrollOffset(m_scrollOffset + ((delta < 0) ? PAGE_STEP : -PAGE_STEP));
	return 0;
}

long CMemoryCardView::OnVScroll(unsigned int code, unsigned int position)
{
	int offset = m_scrollOffset;
	switch(code)
	{
	case SB_LINEDOWN:
		offset += LINE_STEP;
		break;
	case SB_LINEUP:
		offset -= LINE_STEP;
		break;
	case SB_PAGEDOWN:
		offset += PAGE_STEP;
		break;
	case SB_PAGEUP:
		offset -= PAGE_STEP;
		break;
	case SB_THUMBPOSITION:
	case SB_THUMBTRACK:
	{
		SCROLLINFO info = {};
		info.cbSize = sizeof(info);
		// The position sent with the message has only 16 bits, so the full 32-bit thumb position
		// is asked for instead.
		info.fMask = SIF_TRACKPOS;
		GetScrollInfo(m_hWnd, SB_VERT, &info);
		offset = info.nTrackPos;
		break;
	}
	default:
		return 0;
	}
	SetScrollOffset(offset);
	return 0;
}

long CMemoryCardView::OnKeyDown(WPARAM key)
{
	switch(key)
	{
	case VK_UP:
		SetSelectedIndex(std::max(m_selectedIndex - 1, 0));
		break;
	case VK_DOWN:
		// With no saves this is -1: none.
		SetSelectedIndex(std::min(m_selectedIndex + 1, m_itemCount - 1));
		break;
	default:
		return TRUE;
	}
	if(m_selectedIndex >= 0)
	{
		EnsureVisible(m_selectedIndex);
	}
	return 0;
}

// The OpenGL context is created here because it is current on one thread at a time. If that fails
// the loop still runs and answers commands; otherwise SendAndWait would block the window's thread
// for good.
void CMemoryCardView::RenderThreadProc()
{
	CWglOffscreenContext context;
	bool hasContext = context.Create() == CWglOffscreenContext::RESULT_OK;
	if(hasContext)
	{
		glEnable(GL_TEXTURE_2D);
		glClearColor(1, 1, 1, 1);
	}
	{
		// Its icons' textures go before the context.
		CMemoryCardTiles tiles;
		while(true)
		{
			if(!m_command.IsPending())
			{
				// Read once, so the framebuffer and the copy into the window use the same size
				// even if the window is resized in between.
				int width = m_clientWidth;
				int height = m_clientHeight;
				if(hasContext && width > 0 && height > 0)
				{
					context.PrepareFramebuffer(width, height);
					DrawFrame(tiles);
					// Without a card the list stays as it was, white.
					context.Present(m_hWnd, width, height);
					m_frameCount++;
				}
				Sleep(16);
				continue;
			}
			uint32_t command = m_command.GetCommand();
			if(command == COMMAND_STOP)
			{
				// Releases the waiting sender before leaving; its join then waits for the tiles
				// and the context to be destroyed.
				m_command.Complete(0);
				break;
			}
			if(command == COMMAND_SETCARD)
			{
				// The tiles switch cards before the command is completed, which is what lets the
				// sender free or rescan the old card afterwards.
				tiles.SetMemoryCard(reinterpret_cast<const CMemoryCard*>(m_command.GetParameter()));
			}
			m_command.Complete(0);
		}
	}
	context.Destroy();
	m_renderThreadRunning = false;
}

void CMemoryCardView::DrawFrame(CMemoryCardTiles& tiles)
{
	CMemoryCardTiles::GEOMETRY geometry = {m_clientWidth, m_clientHeight, m_itemWidth,
	                                       m_itemHeight,  m_scrollOffset, m_selectedIndex};
	tiles.DrawFrame(geometry);
}
