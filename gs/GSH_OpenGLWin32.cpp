#include "gs/GSH_OpenGLWin32.h"
#include <GL/glew.h>
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include "framework/win32/UserInteraction.h"

CGSH_OpenGLWin32::CGSH_OpenGLWin32(Framework::Win32::CWindow* outputWindow, Framework::CConfig& config)
    : CGSH_OpenGL(config)
    , m_outputWindow(outputWindow)
{
}

CGSH_OpenGLWin32::~CGSH_OpenGLWin32()
{
	// Nothing posted may run on what is freed below.
	StopThread();
}

CGSHandler::FactoryFunction CGSH_OpenGLWin32::GetFactoryFunction(Framework::Win32::CWindow* outputWindow,
                                                                 Framework::CConfig& config)
{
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
	return factory ? factory(parent, *this) : nullptr;
}

void CGSH_OpenGLWin32::OnSettingsDialogDestroyed()
{
	LoadSettings();
	SendGSCall([this]() { FlushTextureCache(); });
}

void CGSH_OpenGLWin32::OnInitialize()
{
	if(!CreateContext())
	{
		DestroyContext();
		return;
	}
	CGSH_OpenGL::OnInitialize();
}

void CGSH_OpenGLWin32::OnRelease()
{
	CGSH_OpenGL::OnRelease();
	DestroyContext();
}

void CGSH_OpenGLWin32::OnFlip()
{
	if(m_renderContext == nullptr || m_viewportWidth <= 0 || m_viewportHeight <= 0)
	{
		return;
	}
	if(!IsWindow(m_window))
	{
		return;
	}
	const int width = m_viewportWidth;
	const int height = m_viewportHeight;
	m_presentPixels.resize(static_cast<size_t>(width) * height);
	glPixelStorei(GL_PACK_ALIGNMENT, 4);
	glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, m_presentPixels.data());
	HDC outputContext = GetDC(m_window);
	if(outputContext == nullptr)
	{
		return;
	}
	// Bottom-up, as GL reads it.
	BITMAPINFO info = {};
	info.bmiHeader.biSize = sizeof(info.bmiHeader);
	info.bmiHeader.biWidth = width;
	info.bmiHeader.biHeight = height;
	info.bmiHeader.biPlanes = 1;
	info.bmiHeader.biBitCount = 32;
	info.bmiHeader.biCompression = BI_RGB;
	SetDIBitsToDevice(outputContext, 0, 0, width, height, 0, 0, 0, height, m_presentPixels.data(), &info,
	                  DIB_RGB_COLORS);
	ReleaseDC(m_window, outputContext);
}

int CGSH_OpenGLWin32::ChooseOutputPixelFormat(HDC deviceContext, const PIXELFORMATDESCRIPTOR& format)
{
	return ChoosePixelFormat(deviceContext, &format);
}

namespace
{
	const wchar_t* const CONTEXT_WINDOW_CLASS = L"GSH_OpenGLContextWindow";

	void RegisterContextWindowClass()
	{
		if(Framework::Win32::CWindow::DoesWindowClassExist(CONTEXT_WINDOW_CLASS))
		{
			return;
		}
		WNDCLASSEXW windowClass;
		Framework::Win32::CWindow::FillWindowClass(windowClass, CONTEXT_WINDOW_CLASS);
		windowClass.style = CS_OWNDC;
		RegisterClassExW(&windowClass);
	}
}

bool CGSH_OpenGLWin32::CreateContext()
{
	// A window that is gone would hand out the screen's context instead.
	m_window = (m_outputWindow != nullptr) ? m_outputWindow->m_hWnd : nullptr;
	if(m_window != nullptr && IsWindow(m_window))
	{
		// The context lives on a hidden window of this thread: nothing here
		// waits for the thread of the output window.
		RegisterContextWindowClass();
		m_contextWindow = CreateWindowExW(0, CONTEXT_WINDOW_CLASS, L"", WS_POPUP, 0, 0, 16, 16, nullptr, nullptr,
		                                  GetModuleHandleW(nullptr), nullptr);
	}
	m_deviceContext = (m_contextWindow != nullptr) ? GetDC(m_contextWindow) : nullptr;
	if(m_deviceContext == nullptr)
	{
		ReportFailure("Couldn't get the output window's device context.");
		return false;
	}

	PIXELFORMATDESCRIPTOR format = {};
	format.nSize = sizeof(format);
	format.nVersion = 1;
	format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
	format.iPixelType = PFD_TYPE_RGBA;
	format.cColorBits = 32;
	format.cDepthBits = 32;
	format.iLayerType = PFD_MAIN_PLANE;
	int index = ChooseOutputPixelFormat(m_deviceContext, format);
	if(index == 0 || !SetPixelFormat(m_deviceContext, index, &format))
	{
		ReportFailure("Couldn't set a pixel format for OpenGL on the output window.");
		return false;
	}

	m_renderContext = wglCreateContext(m_deviceContext);
	if(m_renderContext == nullptr || !wglMakeCurrent(m_deviceContext, m_renderContext))
	{
		ReportFailure("Couldn't create the OpenGL context.");
		return false;
	}
	return true;
}

void CGSH_OpenGLWin32::DestroyContext()
{
	if(m_renderContext != nullptr)
	{
		DestroyFramebuffer();
		wglMakeCurrent(nullptr, nullptr);
		wglDeleteContext(m_renderContext);
		m_renderContext = nullptr;
	}
	if(m_deviceContext != nullptr)
	{
		ReleaseDC(m_contextWindow, m_deviceContext);
		m_deviceContext = nullptr;
	}
	if(m_contextWindow != nullptr)
	{
		DestroyWindow(m_contextWindow);
		m_contextWindow = nullptr;
	}
	m_viewportWidth = 0;
	m_viewportHeight = 0;
}

void CGSH_OpenGLWin32::PrepareFramebuffer(int width, int height)
{
	if(m_framebuffer != 0 && width <= m_framebufferWidth && height <= m_framebufferHeight)
	{
		return;
	}
	if(!(GLEW_VERSION_3_0 || GLEW_ARB_framebuffer_object))
	{
		// Without frame-buffer objects the hidden window's own back buffer
		// is drawn and read.
		return;
	}
	DestroyFramebuffer();
	// Grown in steps, so a few display changes don't each make a new one.
	m_framebufferWidth = std::max(width, 1024);
	m_framebufferHeight = std::max(height, 1024);
	GLuint names[2] = {};
	glGenRenderbuffers(2, names);
	m_colorBuffer = names[0];
	m_depthBuffer = names[1];
	glBindRenderbuffer(GL_RENDERBUFFER, m_colorBuffer);
	glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, m_framebufferWidth, m_framebufferHeight);
	glBindRenderbuffer(GL_RENDERBUFFER, m_depthBuffer);
	glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT32, m_framebufferWidth, m_framebufferHeight);
	glBindRenderbuffer(GL_RENDERBUFFER, 0);
	GLuint framebuffer = 0;
	glGenFramebuffers(1, &framebuffer);
	m_framebuffer = framebuffer;
	glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
	glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colorBuffer);
	glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depthBuffer);
	if(glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
	{
		printf("GSH_OpenGL: Couldn't make the frame buffer; drawing into the window's own.\r\n");
		DestroyFramebuffer();
	}
}

void CGSH_OpenGLWin32::DestroyFramebuffer()
{
	if(m_framebuffer == 0)
	{
		return;
	}
	glBindFramebuffer(GL_FRAMEBUFFER, 0);
	GLuint framebuffer = m_framebuffer;
	glDeleteFramebuffers(1, &framebuffer);
	GLuint names[2] = {m_colorBuffer, m_depthBuffer};
	glDeleteRenderbuffers(2, names);
	m_framebuffer = 0;
	m_colorBuffer = 0;
	m_depthBuffer = 0;
	m_framebufferWidth = 0;
	m_framebufferHeight = 0;
}

void CGSH_OpenGLWin32::ReportFailure(const char* reason)
{
	printf("GSH_OpenGL: %s\r\n", reason);
	fflush(stdout);
	// A black window would say nothing: the user is told, once, and the
	// machine runs on without a picture.
	std::string text = std::string(reason) + " Nothing will be drawn.";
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
		AdjustWindowRectEx(&rect, style, FALSE, exStyle);
		// Posted to the window's own thread: the GS thread never waits for
		// the user-interface thread, which may itself be waiting for it.
		SetWindowPos(m_window, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
		             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
	}
	if(m_renderContext != nullptr)
	{
		PrepareFramebuffer(width, height);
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
	glShaderSource(shader, 1, &text, &length);
}
