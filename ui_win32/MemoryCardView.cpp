#include "ui_win32/MemoryCardView.h"
#include <GL/glew.h>
#include <algorithm>
#include <cmath>
#include "gs/WglOffscreenContext.h"
#include "ui_win32/saves/Icon.h"
#include "ui_win32/saves/MemoryCard.h"
#include "ui_win32/saves/SaveIconRenderer.h"

namespace
{
	const wchar_t* const CLASS_NAME = L"CMemoryCardView";
	const int LINE_STEP = 5;
	const int PAGE_STEP = 35;

	void SetPerspective(double fieldOfView, double aspect, double nearPlane, double farPlane)
	{
		const double pi = 3.14159265358979323846;
		double top = nearPlane * std::tan(fieldOfView * pi / 360.0);
		double right = top * aspect;
		glFrustum(-right, right, -top, top, nearPlane, farPlane);
	}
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
	OnSize(0, client.right, client.bottom);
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

void CMemoryCardView::StopRenderThread()
{
	if(!m_renderThread.joinable())
	{
		return;
	}
	m_command.SendAndWait(COMMAND_STOP, 0);
	m_renderThread.join();
}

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

int CMemoryCardView::GetMaxScrollOffset() const
{
	return std::max(0, m_itemHeight * m_itemCount - m_clientHeight);
}

void CMemoryCardView::UpdateScrollRange()
{
	SCROLLINFO info = {};
	info.cbSize = sizeof(info);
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
	if(itemHeight > 0)
	{
		SetSelectedIndex((y + m_scrollOffset) / itemHeight);
	}
	return 0;
}

long CMemoryCardView::OnMouseWheel(short delta)
{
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

void CMemoryCardView::RenderThreadProc()
{
	CWglOffscreenContext context;
	bool hasContext = context.Create() == CWglOffscreenContext::RESULT_OK;
	if(hasContext)
	{
		glEnable(GL_TEXTURE_2D);
		glClearColor(1, 1, 1, 1);
	}
	IconCache cache;
	while(true)
	{
		if(!m_command.IsPending())
		{
			int width = m_clientWidth;
			int height = m_clientHeight;
			if(hasContext && width > 0 && height > 0)
			{
				context.PrepareFramebuffer(width, height);
				DrawFrame(cache);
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
			m_command.Complete(0);
			break;
		}
		if(command == COMMAND_SETCARD)
		{
			cache.clear();
			m_renderedCard = reinterpret_cast<const CMemoryCard*>(m_command.GetParameter());
		}
		m_command.Complete(0);
	}
	cache.clear();
	context.Destroy();
	m_renderThreadRunning = false;
}

void CMemoryCardView::DrawFrame(IconCache& cache)
{
	int clientWidth = m_clientWidth;
	int clientHeight = m_clientHeight;
	glViewport(0, 0, clientWidth, clientHeight);
	glClear(GL_COLOR_BUFFER_BIT);
	const CMemoryCard* card = m_renderedCard;
	if(card == nullptr)
	{
		return;
	}
	int itemWidth = m_itemWidth;
	int itemHeight = m_itemHeight;
	int scrollOffset = m_scrollOffset;
	int selectedIndex = m_selectedIndex;
	if(itemHeight <= 0)
	{
		return;
	}
	int count = static_cast<int>(card->GetSaveCount());
	for(int i = 0; i < count && i * itemHeight < scrollOffset + clientHeight; i++)
	{
		if(i * itemHeight <= scrollOffset - itemHeight)
		{
			continue;
		}
		glClear(GL_DEPTH_BUFFER_BIT);
		glViewport(0, clientHeight - (i * itemHeight - scrollOffset) - itemHeight, itemWidth, itemHeight);
		if(i == selectedIndex)
		{
			glDisable(GL_DEPTH_TEST);
			glDisable(GL_TEXTURE_2D);
			glMatrixMode(GL_PROJECTION);
			glLoadIdentity();
			glOrtho(0, 1, 1, 0, -1, 1);
			glMatrixMode(GL_MODELVIEW);
			glLoadIdentity();
			glColor3f(0, 0, 0);
			glBegin(GL_QUADS);
			glVertex2f(0, 0);
			glVertex2f(1, 0);
			glVertex2f(1, 1);
			glVertex2f(0, 1);
			glEnd();
			glEnable(GL_TEXTURE_2D);
		}
		glEnable(GL_DEPTH_TEST);
		glMatrixMode(GL_MODELVIEW);
		glLoadIdentity();
		glTranslatef(0, -2, -7);
		glScalef(1, -1, -1);
		glColor3f(1, 1, 1);
		glMatrixMode(GL_PROJECTION);
		glLoadIdentity();
		SetPerspective(45.0, static_cast<double>(itemWidth) / itemHeight, 0.1, 100.0);
		glMatrixMode(GL_MODELVIEW);

		auto cached = cache.find(i);
		if(cached == cache.end())
		{
			try
			{
				auto icon = std::make_unique<CIcon>(card->GetSaveByIndex(static_cast<size_t>(i))->GetNormalIconPath());
				cached = cache.emplace(i, std::make_unique<CSaveIconRenderer>(std::move(icon))).first;
			}
			catch(const std::exception&)
			{
				// Tried again at the next frame.
				continue;
			}
		}
		cached->second->Render();
	}
}
