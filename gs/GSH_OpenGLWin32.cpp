/*
 * Ties the OpenGL renderer to a Win32 window. When the GS thread initialises, a context is created
 * before the base class sets up its GL state, and release runs in the opposite order. SetViewport
 * resizes the window and the framebuffer together and records the size that OnFlip later presents.
 * If no context can be made, the user gets a message and flips do nothing. The settings dialog
 * comes from a replaceable factory shared by all instances.
 */
#include "gs/GSH_OpenGLWin32.h"
#include <GL/glew.h>
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include "framework/win32/UserInteraction.h"

// Only stores the window; CreateContext reads its handle later, so the window object must still
// exist then.
CGSH_OpenGLWin32::CGSH_OpenGLWin32(Framework::Win32::CWindow* outputWindow, Framework::CConfig& config)
    : CGSH_OpenGL(config)
    , m_outputWindow(outputWindow)
{
}

// Waiting for the base destructor would be too late: m_context would be gone and virtual calls
// would no longer reach this class.
CGSH_OpenGLWin32::~CGSH_OpenGLWin32()
{
	// Nothing posted may run on what is freed below.
	StopThread();
}

CGSHandler::FactoryFunction CGSH_OpenGLWin32::GetFactoryFunction(Framework::Win32::CWindow* outputWindow,
                                                                 Framework::CConfig& config)
{
	// The window pointer and the config reference are captured, not copies of the objects, so both
	// must outlive the returned function and the renderers it makes.
	return [outputWindow, &config]() { return Create(outputWindow, config); };
}

CGSHandler* CGSH_OpenGLWin32::Create(Framework::Win32::CWindow* outputWindow, Framework::CConfig& config)
{
	return new CGSH_OpenGLWin32(outputWindow, config);
}

namespace
{
	CGSH_OpenGLWin32::SettingsDialogFactory& SettingsDialogFactoryInstance()
	{
		// Built on first use, so it can be set during static initialisation; it starts empty.
		static CGSH_OpenGLWin32::SettingsDialogFactory factory;
		return factory;
	}
}

void CGSH_OpenGLWin32::SetSettingsDialogFactory(SettingsDialogFactory factory)
{
	SettingsDialogFactoryInstance() = std::move(factory);
}

std::unique_ptr<Framework::Win32::CModalWindow> CGSH_OpenGLWin32::CreateSettingsDialog(HWND parent)
{
	const auto& factory = SettingsDialogFactoryInstance();
	// Null when no factory was set, so callers must check.
	return factory ? factory(parent, *this) : nullptr;
}

void CGSH_OpenGLWin32::OnSettingsDialogDestroyed()
{
	// Settings change before the flush, so textures made again afterwards use the new values. The
	// flush goes to the GS thread because deleting textures needs its current context.
	LoadSettings();
	SendGSCall([this]() { FlushTextureCache(); });
}

void CGSH_OpenGLWin32::OnInitialize()
{
	if(!CreateContext())
	{
		// Clears whatever a failed creation left behind. Skipping the base initialisation keeps
		// m_glReady false, so the renderer makes no GL calls.
		DestroyContext();
		return;
	}
	CGSH_OpenGL::OnInitialize();
}

void CGSH_OpenGLWin32::OnRelease()
{
	// The base goes first, while the context still exists for its GL calls.
	CGSH_OpenGL::OnRelease();
	DestroyContext();
}

void CGSH_OpenGLWin32::OnFlip()
{
	if(m_context.GetRenderContext() == nullptr)
	{
		return;
	}
	m_context.Present(m_window, m_viewportWidth, m_viewportHeight);
}

int CGSH_OpenGLWin32::ChooseOutputPixelFormat(HDC deviceContext, const PIXELFORMATDESCRIPTOR& format)
{
	return ChoosePixelFormat(deviceContext, &format);
}

bool CGSH_OpenGLWin32::CreateContext()
{
	// A window that is gone would hand out the screen's context instead.
	m_window = (m_outputWindow != nullptr) ? m_outputWindow->m_hWnd : nullptr;
	// IsWindow catches a handle that is not null but whose window was already destroyed.
	if(m_window == nullptr || !IsWindow(m_window))
	{
		ReportFailure("Couldn't get the output window's device context.");
		return false;
	}
	auto result = m_context.Create([this](HDC deviceContext, const PIXELFORMATDESCRIPTOR& format)
	                               { return ChooseOutputPixelFormat(deviceContext, format); });
	switch(result)
	{
	case CWglOffscreenContext::RESULT_OK:
		return true;
	case CWglOffscreenContext::RESULT_NO_DEVICE_CONTEXT:
		ReportFailure("Couldn't get the output window's device context.");
		return false;
	case CWglOffscreenContext::RESULT_NO_PIXEL_FORMAT:
		ReportFailure("Couldn't set a pixel format for OpenGL on the output window.");
		return false;
	default:
		ReportFailure("Couldn't create the OpenGL context.");
		return false;
	}
}

void CGSH_OpenGLWin32::DestroyContext()
{
	m_context.Destroy();
	m_viewportWidth = 0;
	m_viewportHeight = 0;
}

void CGSH_OpenGLWin32::ReportFailure(const char* reason)
{
	printf("GSH_OpenGL: %s\r\n", reason);
	fflush(stdout);
	// A black window would say nothing: the user is told, once, and the
	// machine runs on without a picture.
	std::string text = std::string(reason) + " Nothing will be drawn.";
	// Widening byte by byte is enough because the messages are plain ASCII.
	Framework::Win32::CUserInteraction::GetInstance().ShowMessageBox(nullptr, std::wstring(text.begin(), text.end()),
	                                                                 nullptr, MB_OK | MB_ICONERROR);
}

void CGSH_OpenGLWin32::SetViewport(int width, int height)
{
	if(m_window != nullptr && IsWindow(m_window))
	{
		RECT rect = {0, 0, width, height};
		DWORD style = static_cast<DWORD>(GetWindowLongW(m_window, GWL_STYLE));
		DWORD exStyle = static_cast<DWORD>(GetWindowLongW(m_window, GWL_EXSTYLE));
		// Grows the wanted client area to the outer window size. With borders of 8 and a top of
		// 31, 640x480 becomes (-8, -31, 648, 488), so the window is 656x519.
		AdjustWindowRectEx(&rect, style, FALSE, exStyle);
		// Posted to the window's own thread: the GS thread never waits for
		// the user-interface thread, which may itself be waiting for it.
		SetWindowPos(m_window, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
		             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
	}
	if(m_context.GetRenderContext() != nullptr)
	{
		// The size is recorded only once a framebuffer was prepared for it, so OnFlip presents
		// matching dimensions.
		m_context.PrepareFramebuffer(width, height);
		m_viewportWidth = width;
		m_viewportHeight = height;
	}
	CGSH_OpenGL::SetViewport(width, height);
}

void CGSH_OpenGLWin32::LoadShaderSource(uint32_t shader, int kind)
{
	const wchar_t* name = nullptr;
	switch(kind)
	{
	case SHADER_VERTEX:
		name = L"IDR_VERTSHADER";
		break;
	case SHADER_FRAGMENT:
		name = L"IDR_FRAGSHADER";
		break;
	default:
		throw std::runtime_error("Invalid shader name.");
	}
	// An empty or missing text gives an empty source, never a read past the
	// resource's end.
	const GLchar* text = "";
	GLint length = 0;
	HMODULE module = GetModuleHandleW(nullptr);
	HRSRC resource = FindResourceW(module, name, L"SHADER");
	if(resource != nullptr)
	{
		HGLOBAL handle = LoadResource(module, resource);
		DWORD size = SizeofResource(module, resource);
		const void* data = (handle != nullptr) ? LockResource(handle) : nullptr;
		if(data != nullptr && size != 0)
		{
			text = static_cast<const GLchar*>(data);
			length = static_cast<GLint>(size);
		}
	}
	else
	{
		printf("GSH_OpenGL: The shader resource %ls is missing.\r\n", name);
	}
	// The explicit length matters because resource data has no terminating zero. GL copies the
	// text during the call.
	glShaderSource(shader, 1, &text, &length);
}
