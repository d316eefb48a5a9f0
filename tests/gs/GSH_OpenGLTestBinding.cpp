/*
 * Puts the OpenGL renderer on a window and context of its own and lets a test drive it step by
 * step. Start calls Initialize and waits; OnInitialize has to make the context through
 * CreateContext before the base class sets itself up, and OnRelease goes the other way round. Both
 * platform branches keep their handles in m_platform, which DestroyContext empties. Drawing,
 * clearing and reading all end in a waiting call to the GS thread, so their results are there when
 * they return.
 */
#include "tests/gs/GSH_OpenGLTestBinding.h"
#include <GL/glew.h>
#include <algorithm>
#include "tests/gs/ShaderTexts.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <GL/glx.h>
#include <X11/Xlib.h>
#endif

using namespace TestSupport;

#ifdef _WIN32

struct CGSH_OpenGLTestBinding::PLATFORM
{
	HWND window = nullptr;
	HDC deviceContext = nullptr;
	HGLRC renderContext = nullptr;
};

bool CGSH_OpenGLTestBinding::CreateContext()
{
	const wchar_t* className = L"TarvexGSTestWindow";
	HINSTANCE instance = GetModuleHandleW(nullptr);
	WNDCLASSW windowClass = {};
	// The class stays registered while the process runs, so a later binding finds it and skips the
	// registration.
	if(!GetClassInfoW(instance, className, &windowClass))
	{
		windowClass.style = CS_OWNDC;
		windowClass.lpfnWndProc = DefWindowProcW;
		windowClass.hInstance = instance;
		windowClass.lpszClassName = className;
		RegisterClassW(&windowClass);
	}
	// Never shown: the back buffer is read before any swap.
	m_platform->window = CreateWindowExW(0, className, L"", WS_POPUP, 0, 0, WINDOW_WIDTH, WINDOW_HEIGHT, nullptr,
	                                     nullptr, instance, nullptr);
	if(m_platform->window == nullptr)
	{
		return false;
	}
	m_platform->deviceContext = GetDC(m_platform->window);
	PIXELFORMATDESCRIPTOR format = {};
	format.nSize = sizeof(format);
	format.nVersion = 1;
	format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
	format.iPixelType = PFD_TYPE_RGBA;
	format.cColorBits = 32;
	format.cDepthBits = 32;
	format.iLayerType = PFD_MAIN_PLANE;
	int index = ChoosePixelFormat(m_platform->deviceContext, &format);
	// Windows takes a pixel format only once for a window, and wglCreateContext needs it set
	// beforehand.
	if(index == 0 || !SetPixelFormat(m_platform->deviceContext, index, &format))
	{
		return false;
	}
	m_platform->renderContext = wglCreateContext(m_platform->deviceContext);
	return m_platform->renderContext != nullptr && wglMakeCurrent(m_platform->deviceContext, m_platform->renderContext);
}

void CGSH_OpenGLTestBinding::DestroyContext()
{
	// The context is let go before it is deleted, and the device context before its window.
	wglMakeCurrent(nullptr, nullptr);
	if(m_platform->renderContext != nullptr)
	{
		wglDeleteContext(m_platform->renderContext);
	}
	if(m_platform->window != nullptr)
	{
		ReleaseDC(m_platform->window, m_platform->deviceContext);
		DestroyWindow(m_platform->window);
	}
	*m_platform = PLATFORM();
}

#else

struct CGSH_OpenGLTestBinding::PLATFORM
{
	Display* display = nullptr;
	Window window = 0;
	Colormap colormap = 0;
	GLXContext context = nullptr;
};

bool CGSH_OpenGLTestBinding::CreateContext()
{
	// Opened on the GS thread and used only there.
	Display* display = XOpenDisplay(nullptr);
	if(display == nullptr)
	{
		return false;
	}
	m_platform->display = display;
	// GLX_RGBA and GLX_DOUBLEBUFFER stand alone, the sizes are name and value pairs, and None ends
	// the list.
	int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8,   GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE,
	                    8,        GLX_DEPTH_SIZE,   24,           None};
	XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
	if(visual == nullptr)
	{
		return false;
	}
	Window root = RootWindow(display, visual->screen);
	m_platform->colormap = XCreateColormap(display, root, visual->visual, AllocNone);
	// The visual may differ from the root window's. X then refuses the window with BadMatch unless
	// it has a colormap of that visual and a border pixel, here the zero from the initializer.
	XSetWindowAttributes windowAttributes = {};
	windowAttributes.colormap = m_platform->colormap;
	m_platform->window = XCreateWindow(display, root, 0, 0, WINDOW_WIDTH, WINDOW_HEIGHT, 0, visual->depth, InputOutput,
	                                   visual->visual, CWColormap | CWBorderPixel, &windowAttributes);
	XMapWindow(display, m_platform->window);
	m_platform->context = glXCreateContext(display, visual, nullptr, True);
	XFree(visual);
	XSync(display, False);
	return m_platform->context != nullptr && glXMakeCurrent(display, m_platform->window, m_platform->context);
}

void CGSH_OpenGLTestBinding::DestroyContext()
{
	Display* display = m_platform->display;
	if(display != nullptr)
	{
		// The display goes last, since each call before it still needs the connection.
		glXMakeCurrent(display, None, nullptr);
		if(m_platform->context != nullptr)
		{
			glXDestroyContext(display, m_platform->context);
		}
		if(m_platform->window != 0)
		{
			XDestroyWindow(display, m_platform->window);
		}
		if(m_platform->colormap != 0)
		{
			XFreeColormap(display, m_platform->colormap);
		}
		XCloseDisplay(display);
	}
	*m_platform = PLATFORM();
}

#endif

CGSH_OpenGLTestBinding::CGSH_OpenGLTestBinding(Framework::CConfig& config)
    : CGSH_OpenGL(config)
    , m_platform(new PLATFORM())
{
}

// The thread must stop here: once the base destructor runs, the overrides and m_platform are gone.
// Release is left out if Start was never called.
CGSH_OpenGLTestBinding::~CGSH_OpenGLTestBinding()
{
	if(m_started)
	{
		Release();
	}
	StopThread();
}

bool CGSH_OpenGLTestBinding::Start()
{
	m_started = true;
	Initialize();
	// OnInitialize sets m_contextReady, so the flag means nothing until this wait is over.
	Sync();
	return m_contextReady;
}

void CGSH_OpenGLTestBinding::OnInitialize()
{
	m_contextReady = CreateContext();
	if(m_contextReady)
	{
		CGSH_OpenGL::OnInitialize();
	}
}

void CGSH_OpenGLTestBinding::OnRelease()
{
	CGSH_OpenGL::OnRelease();
	DestroyContext();
}

void CGSH_OpenGLTestBinding::OnFlip()
{
	// Counting instead of swapping keeps the picture in the back buffer for ReadPixel.
	flipCount++;
}

void CGSH_OpenGLTestBinding::SetViewport(int width, int height)
{
	viewportWidth = width;
	viewportHeight = height;
	CGSH_OpenGL::SetViewport(width, height);
}

void CGSH_OpenGLTestBinding::LoadShaderSource(uint32_t shader, int kind)
{
	// The program's own texts, built in.
	const char* text = (kind == SHADER_VERTEX) ? TestSupport::g_vertexShaderText : TestSupport::g_fragmentShaderText;
	glShaderSource(shader, 1, &text, nullptr);
}

void CGSH_OpenGLTestBinding::RunOnGSThread(const std::function<void()>& call)
{
	// The wait lets callers capture their locals by reference, as ReadPixel does with its pixel.
	SendGSCall(call, true);
}

void CGSH_OpenGLTestBinding::Sync()
{
	SendGSCall([]() {}, true);
}

void CGSH_OpenGLTestBinding::Write(const std::vector<RegisterWrite>& writes)
{
	// A heap copy that is handed to WriteRegisters and not deleted here.
	auto array = new RegisterWrite[writes.size()];
	std::copy(writes.begin(), writes.end(), array);
	WriteRegisters(array, static_cast<uint32_t>(writes.size()));
	Sync();
}

void CGSH_OpenGLTestBinding::SendImage(const void* data, uint32_t size)
{
	SendImageData(data, size);
	Sync();
}

void CGSH_OpenGLTestBinding::Clear()
{
	RunOnGSThread(
	    []()
	    {
		    // glClear obeys the depth mask, so a draw that left depth writes off would otherwise
		    // keep the old depth.
		    glDepthMask(GL_TRUE);
		    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	    });
}

uint32_t CGSH_OpenGLTestBinding::ReadPixel(int x, int y)
{
	uint32_t pixel = 0;
	RunOnGSThread(
	    [&]()
	    {
		    glFinish();
		    glReadBuffer(GL_BACK);
		    // The pixel-transfer scale applies to reads too.
		    glPixelTransferf(GL_ALPHA_SCALE, 1.0f);
		    glPixelStorei(GL_PACK_ALIGNMENT, 1);
		    uint8_t bytes[4] = {};
		    // GL counts rows from the bottom: with a viewport height of 448, y = 0 reads row 447.
		    glReadPixels(x, viewportHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
		    // Bytes 11, 22, 33, 80 in hex give 0x80332211. The cast keeps an alpha of 0x80 or more
		    // from shifting into the sign bit of an int.
		    pixel = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
	    });
	return pixel;
}
