/*
 * Turns the messages of a Win32 window into virtual calls on a C++ object. The object is found
 * through a property set on the window, so Create or SetClassPtr has to run before handlers see
 * anything. WndProc looks the object up, Dispatch unpacks the parameters for one handler, and a
 * handler that declines passes the message on to DefaultProcessing and from there to
 * DefWindowProcW. The link ends with WM_NCDESTROY or with the object, whichever comes first.
 */
#include "framework/win32/Window.h"
#include <vector>

using namespace Framework::Win32;

namespace
{
	const wchar_t* const CLASS_PTR_PROPERTY = L"CWindow::this";

	// Mouse coordinates are signed 16-bit halves: with the mouse captured, a point left of the
	// client area arrives as 0xFFFB and has to become -5, not 65531.
	int SignedLow(LPARAM value)
	{
		return static_cast<short>(LOWORD(value));
	}

	int SignedHigh(LPARAM value)
	{
		return static_cast<short>(HIWORD(value));
	}
}

CWindow::CWindow() {}

CWindow::~CWindow()
{
	// Three checks before unlinking: there is a handle, it still names a window, and that window
	// is linked to this object. Without the last one, a recycled handle could cost another object
	// its link.
	if(m_hWnd && ::IsWindow(m_hWnd) && GetClassPtr(m_hWnd) == this)
	{
		RemovePropW(m_hWnd, CLASS_PTR_PROPERTY);
	}
}

CWindow* CWindow::GetClassPtr(HWND window)
{
	return reinterpret_cast<CWindow*>(GetPropW(window, CLASS_PTR_PROPERTY));
}

LRESULT CALLBACK CWindow::WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
	CWindow* object = GetClassPtr(window);
	// No object yet, or none any more: messages sent while CreateWindowExW is still running,
	// WM_CREATE among them, end here because the property is set only after it returns.
	if(!object)
	{
		return DefWindowProcW(window, message, wparam, lparam);
	}
	LRESULT result = object->Dispatch(message, wparam, lparam);
	// A handler that deleted its own object has unlinked it already.
	if(message == WM_NCDESTROY && GetClassPtr(window) == object)
	{
		// The handle dies with this message: forget it, so that a later
		// window given the same handle is not mistaken for this one.
		RemovePropW(window, CLASS_PTR_PROPERTY);
		if(object->m_hWnd == window)
		{
			object->m_hWnd = nullptr;
		}
	}
	return result;
}

// Two conventions meet here. Most handlers fall to the bottom, where 0 is the final answer and
// nonzero asks for default processing; the erase, draw-item, notify and static-colour cases return
// inside the switch by rules of their own.
LRESULT CWindow::Dispatch(UINT message, WPARAM wparam, LPARAM lparam)
{
	long result = 0;
	switch(message)
	{
	case WM_NOTIFY:
		return OnNotify(wparam, reinterpret_cast<NMHDR*>(lparam));
	case WM_CTLCOLORSTATIC:
	{
		LRESULT brush = OnCtlColorStatic(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam));
		return brush ? brush : DefWindowProcW(m_hWnd, message, wparam, lparam);
	}
	case WM_ERASEBKGND:
		result = OnEraseBkgnd();
		// Nonzero means the background was erased and is returned as such; 0, the base class's
		// answer, lets the default paint the class brush.
		if(result)
		{
			return result;
		}
		return DefaultProcessing(message, wparam, lparam);
	case WM_DRAWITEM:
		if(OnDrawItem(static_cast<unsigned int>(wparam), reinterpret_cast<LPDRAWITEMSTRUCT>(lparam)))
		{
			return 1;
		}
		return DefaultProcessing(message, wparam, lparam);
	case WM_TIMER:
		OnTimer();
		return 0;
	case WM_COPY:
		OnCopy();
		return 1;
	case WM_SETFOCUS:
		OnSetFocus();
		return DefaultProcessing(message, wparam, lparam);
	case WM_KILLFOCUS:
		OnKillFocus();
		return DefaultProcessing(message, wparam, lparam);
	case WM_COMMAND:
		result = OnCommand(static_cast<unsigned short>(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam));
		break;
	case WM_SYSCOMMAND:
		result = OnSysCommand(static_cast<unsigned int>(wparam), lparam);
		break;
	case WM_SIZE:
		result = OnSize(static_cast<unsigned int>(wparam), LOWORD(lparam), HIWORD(lparam));
		break;
	case WM_LBUTTONUP:
		result = OnLeftButtonUp(SignedLow(lparam), SignedHigh(lparam));
		break;
	case WM_LBUTTONDOWN:
		result = OnLeftButtonDown(SignedLow(lparam), SignedHigh(lparam));
		break;
	case WM_LBUTTONDBLCLK:
		result = OnLeftButtonDblClk(SignedLow(lparam), SignedHigh(lparam));
		break;
	case WM_RBUTTONUP:
		result = OnRightButtonUp(SignedLow(lparam), SignedHigh(lparam));
		break;
	case WM_MOUSEMOVE:
		result = OnMouseMove(wparam, SignedLow(lparam), SignedHigh(lparam));
		break;
	case WM_MOUSEWHEEL:
		// The macro keeps the sign of the high word, so one notch back gives -120 rather than
		// 65416.
		result = OnMouseWheel(GET_WHEEL_DELTA_WPARAM(wparam));
		break;
	case WM_VSCROLL:
		result = OnVScroll(LOWORD(wparam), HIWORD(wparam));
		break;
	case WM_HSCROLL:
		result = OnHScroll(LOWORD(wparam), HIWORD(wparam));
		break;
	case WM_SYSKEYDOWN:
		result = OnSysKeyDown(static_cast<unsigned int>(wparam));
		break;
	case WM_KEYDOWN:
		result = OnKeyDown(wparam);
		break;
	case WM_KEYUP:
		result = OnKeyUp(wparam);
		break;
	case WM_DESTROY:
		result = OnDestroy();
		break;
	case WM_ACTIVATE:
		result = OnActivate(LOWORD(wparam), HIWORD(wparam) != 0, reinterpret_cast<HWND>(lparam));
		break;
	case WM_ACTIVATEAPP:
		result = OnActivateApp(LOWORD(wparam) != 0, static_cast<unsigned long>(lparam));
		break;
	case WM_SETCURSOR:
		result = OnSetCursor(reinterpret_cast<HWND>(wparam), LOWORD(lparam), HIWORD(lparam));
		break;
	case WM_PAINT:
		result = OnPaint();
		break;
	case WM_MOUSELEAVE:
		result = OnMouseLeave();
		break;
	default:
		return DefaultProcessing(message, wparam, lparam);
	}
	if(result == 0)
	{
		return 0;
	}
	return DefaultProcessing(message, wparam, lparam);
}

LRESULT CWindow::DefaultProcessing(UINT message, WPARAM wparam, LPARAM lparam)
{
	// The window may have been destroyed by its handler (a dialog closing
	// itself); read the handle before calling out.
	HWND window = m_hWnd;
	// A nonzero answer only lets the default go on; its value is not what the window procedure
	// returns.
	if(OnDefaultMessage(message, wparam, lparam) == 0)
	{
		return 0;
	}
	if(m_noDefault)
	{
		return 1;
	}
	return DefWindowProcW(window, message, wparam, lparam);
}

void CWindow::FillWindowClass(WNDCLASSEXW& windowClass, const wchar_t* className)
{
	static_assert(sizeof(WNDCLASSEXW) == 48, "WNDCLASSEXW is 48 bytes in a 32-bit program");
	ZeroMemory(&windowClass, sizeof(windowClass));
	windowClass.cbSize = 48;
	windowClass.lpfnWndProc = &CWindow::WndProc;
	windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
	windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
	windowClass.hInstance = GetModuleHandleW(nullptr);
	windowClass.lpszClassName = className;
}

bool CWindow::DoesWindowClassExist(const wchar_t* className)
{
	WNDCLASSEXW windowClass = {};
	windowClass.cbSize = sizeof(windowClass);
	return GetClassInfoExW(GetModuleHandleW(nullptr), className, &windowClass) != FALSE;
}

// Works in screen coordinates and converts once at the end. A parent client area 800 wide starting
// at x = 100 and a window 300 wide give x = 100 + (800 - 300) / 2 = 350. A window larger than the
// area gets a negative margin and hangs over equally on both sides.
void CWindow::Center(HWND parent)
{
	RECT area = {};
	if(parent)
	{
		::GetClientRect(parent, &area);
		// GetClientRect starts at 0,0, so the rectangle's two corners are moved to screen
		// coordinates, treated as an array of two points.
		MapWindowPoints(parent, HWND_DESKTOP, reinterpret_cast<POINT*>(&area), 2);
	}
	else
	{
		HDC screen = GetDC(nullptr);
		area.right = GetDeviceCaps(screen, HORZRES);
		area.bottom = GetDeviceCaps(screen, VERTRES);
		ReleaseDC(nullptr, screen);
	}
	RECT own = {};
	::GetWindowRect(m_hWnd, &own);
	const int width = own.right - own.left;
	const int height = own.bottom - own.top;
	int x = area.left + ((area.right - area.left) - width) / 2;
	int y = area.top + ((area.bottom - area.top) - height) / 2;
	// A child window is positioned in its parent's client coordinates.
	if(GetWindowLongW(m_hWnd, GWL_STYLE) & WS_CHILD)
	{
		POINT origin = {x, y};
		ScreenToClient(::GetParent(m_hWnd), &origin);
		x = origin.x;
		y = origin.y;
	}
	SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindow::Create(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, const RECT& rect,
                     HWND parent, HMENU menu, void* parameter)
{
	// The rectangle's edges become a position and a size. On failure the handle is null, the link
	// step below does nothing and IsWindow reports false.
	m_hWnd = CreateWindowExW(exStyle, className, title, style, rect.left, rect.top, rect.right - rect.left,
	                         rect.bottom - rect.top, parent, menu, GetModuleHandleW(nullptr), parameter);
	SetClassPtr();
}

void CWindow::SetClassPtr()
{
	if(m_hWnd)
	{
		// Stored as a CWindow pointer, the type GetClassPtr casts it back to; a derived pointer
		// could differ under multiple inheritance.
		SetPropW(m_hWnd, CLASS_PTR_PROPERTY, static_cast<CWindow*>(this));
	}
}

void CWindow::Destroy()
{
	if(m_hWnd)
	{
		// WM_DESTROY and WM_NCDESTROY are delivered before this returns, so WndProc has normally
		// cleared m_hWnd by then, and a handler may have deleted the object: nothing of it is
		// touched afterwards.
		DestroyWindow(m_hWnd);
	}
}

void CWindow::Show(int command)
{
	ShowWindow(m_hWnd, command);
}

void CWindow::Enable(bool enabled)
{
	EnableWindow(m_hWnd, enabled ? TRUE : FALSE);
}

bool CWindow::IsWindow() const
{
	return m_hWnd && ::IsWindow(m_hWnd);
}

void CWindow::SetText(const wchar_t* text)
{
	SetWindowTextW(m_hWnd, text);
}

std::wstring CWindow::GetText() const
{
	// The reported length can exceed the real one, so the string is cut at the count actually
	// copied; the extra element holds the terminator and keeps the buffer non-empty for an empty
	// title.
	const int length = GetWindowTextLengthW(m_hWnd);
	std::vector<wchar_t> buffer(length + 1);
	const int copied = GetWindowTextW(m_hWnd, buffer.data(), length + 1);
	return std::wstring(buffer.data(), copied > 0 ? copied : 0);
}

CRect CWindow::GetClientRect() const
{
	RECT rect = {};
	::GetClientRect(m_hWnd, &rect);
	return CRect(rect);
}

CRect CWindow::GetWindowRect() const
{
	RECT rect = {};
	::GetWindowRect(m_hWnd, &rect);
	return CRect(rect);
}

void CWindow::SetFocus()
{
	::SetFocus(m_hWnd);
}

HWND CWindow::GetParent() const
{
	return ::GetParent(m_hWnd);
}

CWindow::operator HWND() const
{
	return m_hWnd;
}

void CWindow::SetNoDefaultProcessing(bool noDefault)
{
	m_noDefault = noDefault;
}

long CWindow::OnCommand(unsigned short, unsigned short, HWND)
{
	return 1;
}

long CWindow::OnSysCommand(unsigned int, LPARAM)
{
	return 1;
}

LRESULT CWindow::OnNotify(WPARAM, NMHDR*)
{
	return 0;
}

LRESULT CWindow::OnDefaultMessage(UINT, WPARAM, LPARAM)
{
	return 1;
}

long CWindow::OnSize(unsigned int, unsigned int, unsigned int)
{
	return 1;
}

long CWindow::OnLeftButtonUp(int, int)
{
	return 1;
}

long CWindow::OnLeftButtonDown(int, int)
{
	return 1;
}

long CWindow::OnLeftButtonDblClk(int, int)
{
	return 1;
}

long CWindow::OnRightButtonUp(int, int)
{
	return 1;
}

long CWindow::OnMouseMove(WPARAM, int, int)
{
	return 1;
}

long CWindow::OnMouseWheel(short)
{
	return 1;
}

long CWindow::OnVScroll(unsigned int, unsigned int)
{
	return 1;
}

long CWindow::OnHScroll(unsigned int, unsigned int)
{
	return 1;
}

long CWindow::OnSysKeyDown(unsigned int)
{
	return 1;
}

long CWindow::OnKeyDown(WPARAM)
{
	return 1;
}

long CWindow::OnKeyUp(WPARAM)
{
	return 1;
}

long CWindow::OnDestroy()
{
	return 1;
}

LRESULT CWindow::OnCtlColorStatic(HDC, HWND)
{
	return 0;
}

long CWindow::OnActivate(unsigned int, bool, HWND)
{
	return 1;
}

long CWindow::OnActivateApp(bool, unsigned long)
{
	return 1;
}

long CWindow::OnSetCursor(HWND, unsigned int, unsigned int)
{
	return 1;
}

// Here 0 means not drawn, the reverse of the usual convention, so that the default still runs.
long CWindow::OnDrawItem(unsigned int, LPDRAWITEMSTRUCT)
{
	return 0;
}

long CWindow::OnCopy()
{
	return 1;
}

long CWindow::OnPaint()
{
	return 1;
}

long CWindow::OnMouseLeave()
{
	return 1;
}

long CWindow::OnEraseBkgnd()
{
	return 0;
}

long CWindow::OnTimer()
{
	return 1;
}

long CWindow::OnSetFocus()
{
	return 1;
}

long CWindow::OnKillFocus()
{
	return 1;
}
