/*
 * Draws the icon preview on a render thread while the window's own thread handles the mouse and
 * passes on requests. The GL context, m_renderer, m_save and m_iconType are used by the render
 * thread alone; others reach them through m_command, whose sender blocks until the thread
 * completes the command. The mouse handlers write the view state in m_preview, and the thread
 * draws the next frame with it. The window must exist before the thread starts and outlive it.
 */
#include "ui_win32/SaveViewIconViewWnd.h"
#include <GL/glew.h>
#include <windowsx.h>
#include "gs/WglOffscreenContext.h"
#include "ui_win32/resource.h"
#include "ui_win32/saves/Icon.h"
#include "ui_win32/saves/Save.h"
#include "ui_win32/saves/SaveIconRenderer.h"

namespace
{
	const wchar_t* const CLASS_NAME = L"CSaveView_CIconView";
	const double ZOOM_STEP = 0.7;
}

CSaveView::CIconViewWnd::CIconViewWnd(HWND parent, const RECT& rect)
{
	if(!DoesWindowClassExist(CLASS_NAME))
	{
		WNDCLASSEXW windowClass;
		FillWindowClass(windowClass, CLASS_NAME);
		// No CS_OWNDC: the frames are copied in with GDI, and an own DC on a
		// window the render thread presents to is what Wine mishandles.
		windowClass.style = CS_HREDRAW | CS_VREDRAW;
		// With no class cursor Windows doesn't put its own back on mouse moves; OnSetCursor
		// chooses the hand. With no background brush nothing is erased between frames, which would
		// flicker.
		windowClass.hCursor = nullptr;
		windowClass.hbrBackground = nullptr;
		RegisterClassExW(&windowClass);
	}
	Create(WS_EX_STATICEDGE, CLASS_NAME, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent);
	// Set before the thread starts, so it can't overwrite the false that the thread stores on its
	// way out.
	m_renderThreadRunning = true;
	m_renderThread = std::thread([this]() { RenderThreadProc(); });
}

CSaveView::CIconViewWnd::~CIconViewWnd()
{
	StopRenderThread();
	Destroy();
}

long CSaveView::CIconViewWnd::OnDestroy()
{
	// The thread presents into this window: it ends while the window is
	// still there.
	StopRenderThread();
	return CWindow::OnDestroy();
}

// Reached from both OnDestroy and the destructor; whichever comes second finds the thread already
// joined and returns.
void CSaveView::CIconViewWnd::StopRenderThread()
{
	if(!m_renderThread.joinable())
	{
		return;
	}
	// The thread completes the stop command before it releases the renderer and the context, so
	// the join is still needed to wait for that.
	m_command.SendAndWait(COMMAND_STOP, 0);
	m_renderThread.join();
}

void CSaveView::CIconViewWnd::SetSave(const CSave* save)
{
	// Once the thread has ended nobody would complete a command, and the sender would wait for
	// good.
	if(m_renderThread.joinable())
	{
		m_command.SendAndWait(COMMAND_SETSAVE, reinterpret_cast<uintptr_t>(save));
	}
}

void CSaveView::CIconViewWnd::SetIconType(ICONTYPE iconType)
{
	if(m_renderThread.joinable())
	{
		// Passing the address of a parameter works only because the call blocks until the thread
		// has read it.
		m_command.SendAndWait(COMMAND_SETICONTYPE, reinterpret_cast<uintptr_t>(&iconType));
	}
}

const CIconPreview& CSaveView::CIconViewWnd::GetPreview() const
{
	return m_preview;
}

bool CSaveView::CIconViewWnd::IsRenderThreadRunning() const
{
	return m_renderThreadRunning;
}

uint32_t CSaveView::CIconViewWnd::GetFrameCount() const
{
	return m_frameCount;
}

void CSaveView::CIconViewWnd::RenderThreadProc()
{
	CWglOffscreenContext context;
	// Without a context the loop still runs, drawing nothing, because SetSave, SetIconType and the
	// stop need their commands answered.
	bool hasContext = context.Create() == CWglOffscreenContext::RESULT_OK;
	if(hasContext)
	{
		glEnable(GL_TEXTURE_2D);
		glClearColor(1, 1, 1, 1);
	}
	while(true)
	{
		// Frames are drawn only while no command is pending. The 16 ms sleep holds the rate to
		// about 60 a second, and a new command may wait for one frame and one sleep.
		if(!m_command.IsPending())
		{
			if(hasContext)
			{
				RECT client = {};
				::GetClientRect(m_hWnd, &client);
				int width = client.right - client.left;
				int height = client.bottom - client.top;
				if(width > 0 && height > 0)
				{
					context.PrepareFramebuffer(width, height);
					m_preview.DrawFrame(width, height, m_renderer.get());
					context.Present(m_hWnd, width, height);
					m_frameCount++;
				}
			}
			Sleep(16);
			continue;
		}
		uint32_t command = m_command.GetCommand();
		uintptr_t parameter = m_command.GetParameter();
		if(command == COMMAND_STOP)
		{
			m_command.Complete(0);
			break;
		}
		if(command == COMMAND_SETSAVE)
		{
			auto save = reinterpret_cast<const CSave*>(parameter);
			// Saves are compared by address, so sending the same pointer again loads nothing.
			if(save != m_save)
			{
				m_save = save;
				if(hasContext)
				{
					ReloadIconMesh();
				}
			}
		}
		else if(command == COMMAND_SETICONTYPE)
		{
			auto iconType = *reinterpret_cast<const ICONTYPE*>(parameter);
			if(iconType != m_iconType)
			{
				m_iconType = iconType;
				if(hasContext)
				{
					ReloadIconMesh();
				}
			}
		}
		// Completed only after the reload, so the sender doesn't go on while the save's paths are
		// still being read.
		m_command.Complete(0);
	}
	// The renderer goes before the context it was created under.
	m_renderer.reset();
	context.Destroy();
	m_renderThreadRunning = false;
}

void CSaveView::CIconViewWnd::ReloadIconMesh()
{
	// Dropped first, so that no save or a failed load leaves no old icon on show.
	m_renderer.reset();
	if(m_save == nullptr)
	{
		return;
	}
	std::filesystem::path path;
	switch(m_iconType)
	{
	case ICON_DELETING:
		path = m_save->GetDeletingIconPath();
		break;
	case ICON_COPYING:
		path = m_save->GetCopyingIconPath();
		break;
	default:
		path = m_save->GetNormalIconPath();
		break;
	}
	try
	{
		m_renderer = std::make_unique<CSaveIconRenderer>(std::make_unique<CIcon>(path));
	}
	catch(const std::exception&)
	{
		// No icon: the gradient alone.
	}
}

void CSaveView::CIconViewWnd::UpdateCursor()
{
	int id = m_preview.dragging ? IDC_ICONVIEW_HAND_CLOSED : IDC_ICONVIEW_HAND_OPEN;
	SetCursor(LoadCursorW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id)));
}

// Keeps the rotation and the point where the drag began; moves are measured from these. The
// capture lets the drag go on outside the window.
long CSaveView::CIconViewWnd::OnLeftButtonDown(int x, int y)
{
	SetFocus();
	m_dragStartRotationX = m_preview.rotationX;
	m_dragStartRotationY = m_preview.rotationY;
	m_dragStartX = x;
	m_dragStartY = y;
	m_preview.dragging = true;
	SetCapture(m_hWnd);
	UpdateCursor();
	return 0;
}

// Dragging from 100, 50 to 130, 40 with both rotations at 0 gives -10 for rotationX and 30 for
// rotationY.
long CSaveView::CIconViewWnd::OnMouseMove(WPARAM keys, int x, int y)
{
	if(m_preview.dragging)
	{
		// One degree per pixel.
		m_preview.rotationX = m_dragStartRotationX + (y - m_dragStartY);
		m_preview.rotationY = m_dragStartRotationY + (x - m_dragStartX);
	}
	return 0;
}

long CSaveView::CIconViewWnd::OnLeftButtonUp(int x, int y)
{
	m_preview.dragging = false;
	ReleaseCapture();
	UpdateCursor();
	return 0;
}

// Only the sign of delta counts: 120 and 240 both add one step of 0.7.
long CSaveView::CIconViewWnd::OnMouseWheel(short delta)
{
	// Towards the user moves the icon away.
	m_preview.zoom = m_preview.zoom + ((delta < 0) ? -ZOOM_STEP : ZOOM_STEP);
	return 0;
}

long CSaveView::CIconViewWnd::OnSetCursor(HWND window, unsigned int hitTest, unsigned int mouseMessage)
{
	UpdateCursor();
	return 0;
}
