/*
 * Runs OpenGL on a hidden window and copies the finished pixels to a visible one. Create comes
 * first, then PrepareFramebuffer before drawing and Present after it. A null render context marks
 * the object as empty, and both of those calls then do nothing. Destroy undoes any stage of
 * Create, so the failure paths and the destructor share it.
 */
#include "gs/WglOffscreenContext.h"
#include <GL/glew.h>
#include <algorithm>
#include <cstdio>
#include "framework/win32/Window.h"

namespace
{
	const wchar_t* const CONTEXT_WINDOW_CLASS = L"GSH_OpenGLContextWindow";

	void RegisterContextWindowClass()
	{
		// The class outlives a single context, so a later Create finds it already registered.
		if(Framework::Win32::CWindow::DoesWindowClassExist(CONTEXT_WINDOW_CLASS))
		{
			return;
		}
		WNDCLASSEXW windowClass;
		Framework::Win32::CWindow::FillWindowClass(windowClass, CONTEXT_WINDOW_CLASS);
		// A private device context per window, so the pixel format and the GL context stay tied to
		// the same one. This replaces whatever style FillWindowClass set.
		windowClass.style = CS_OWNDC;
		RegisterClassExW(&windowClass);
	}
}

CWglOffscreenContext::~CWglOffscreenContext()
{
	Destroy();
}

CWglOffscreenContext::RESULT CWglOffscreenContext::Create(const PixelFormatChooser& chooser)
{
	// Starts from nothing, with a new window each time, because a window's pixel format can be set
	// only once.
	Destroy();
	// The context lives on a hidden window of this thread: nothing here
	// waits for the thread of the window it is shown in.
	RegisterContextWindowClass();
	m_window = CreateWindowExW(0, CONTEXT_WINDOW_CLASS, L"", WS_POPUP, 0, 0, 16, 16, nullptr, nullptr,
	                           GetModuleHandleW(nullptr), nullptr);
	m_deviceContext = (m_window != nullptr) ? GetDC(m_window) : nullptr;
	if(m_deviceContext == nullptr)
	{
		Destroy();
		return RESULT_NO_DEVICE_CONTEXT;
	}

	PIXELFORMATDESCRIPTOR format = {};
	format.nSize = sizeof(format);
	format.nVersion = 1;
	format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
	format.iPixelType = PFD_TYPE_RGBA;
	format.cColorBits = 32;
	format.cDepthBits = 32;
	format.iLayerType = PFD_MAIN_PLANE;
	// An empty chooser falls back to the system's choice; index 0 means failure from either. The
	// format has to be set before the context is created.
	int index = chooser ? chooser(m_deviceContext, format) : ChoosePixelFormat(m_deviceContext, &format);
	if(index == 0 || !SetPixelFormat(m_deviceContext, index, &format))
	{
		Destroy();
		return RESULT_NO_PIXEL_FORMAT;
	}

	m_renderContext = wglCreateContext(m_deviceContext);
	if(m_renderContext == nullptr || !wglMakeCurrent(m_deviceContext, m_renderContext))
	{
		Destroy();
		return RESULT_NO_RENDER_CONTEXT;
	}
	// Needs the current context made just above. It also fills the GLEW flags that
	// PrepareFramebuffer tests.
	glewInit();
	return RESULT_OK;
}

// Works from the inside out: GL objects go while the context is still current, then the context,
// the device context and the window it came from. Each handle is tested and nulled, so a
// half-finished Create or a second call is fine.
void CWglOffscreenContext::Destroy()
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
		ReleaseDC(m_window, m_deviceContext);
		m_deviceContext = nullptr;
	}
	if(m_window != nullptr)
	{
		DestroyWindow(m_window);
		m_window = nullptr;
	}
}

HGLRC CWglOffscreenContext::GetRenderContext() const
{
	return m_renderContext;
}

void CWglOffscreenContext::PrepareFramebuffer(int width, int height)
{
	if(m_renderContext == nullptr)
	{
		return;
	}
	// A buffer that is large enough is kept and not bound again, so code that binds another must
	// restore this one.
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
	// Grown in steps, so a few size changes don't each make a new one.
	m_framebufferWidth = std::max(width, 1024);
	// Sizes follow this request alone: 640 x 448 makes 1024 x 1024, and a later 1280 x 720 makes
	// 1280 x 1024.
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
		// Binds the window's buffer again and zeroes the names, so the next call makes a new
		// attempt.
		DestroyFramebuffer();
	}
}

void CWglOffscreenContext::DestroyFramebuffer()
{
	if(m_framebuffer == 0)
	{
		return;
	}
	// Unbound before deletion; the renderbuffers go after the framebuffer they are attached to.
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

// Reads whichever framebuffer is bound, so call it before anything else is bound.
void CWglOffscreenContext::Present(HWND window, int width, int height)
{
	if(m_renderContext == nullptr || width <= 0 || height <= 0 || !IsWindow(window))
	{
		return;
	}
	// The cast makes the product a size_t rather than an int.
	m_pixels.resize(static_cast<size_t>(width) * height);
	glPixelStorei(GL_PACK_ALIGNMENT, 4);
	// BGRA bytes match the order of a 32-bit BI_RGB bitmap, so no conversion is needed.
	glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, m_pixels.data());
	HDC outputContext = GetDC(window);
	if(outputContext == nullptr)
	{
		return;
	}
	// Bottom-up, as GL reads it.
	BITMAPINFO info = {};
	info.bmiHeader.biSize = sizeof(info.bmiHeader);
	info.bmiHeader.biWidth = width;
	// A positive height marks the rows as bottom-up.
	info.bmiHeader.biHeight = height;
	info.bmiHeader.biPlanes = 1;
	info.bmiHeader.biBitCount = 32;
	info.bmiHeader.biCompression = BI_RGB;
	SetDIBitsToDevice(outputContext, 0, 0, width, height, 0, 0, 0, height, m_pixels.data(), &info, DIB_RGB_COLORS);
	ReleaseDC(window, outputContext);
}
