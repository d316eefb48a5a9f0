#pragma once

#include <windows.h>
#include <cstdint>
#include <functional>
#include <vector>

// An OpenGL context that draws off screen, for a render thread: made on a
// hidden window of the calling thread, drawing into a frame-buffer object,
// each frame copied into the visible window with GDI. (Under Wine, GL drawn
// in a child window never reaches the screen, and setting a pixel format on
// another thread's window waits on that thread.) Made, used and destroyed
// on one thread.
class CWglOffscreenContext
{
public:
	enum RESULT
	{
		RESULT_OK,
		RESULT_NO_DEVICE_CONTEXT,
		RESULT_NO_PIXEL_FORMAT,
		RESULT_NO_RENDER_CONTEXT,
	};

	// Picks the pixel format's index for a device context (0 for none).
	typedef std::function<int(HDC, const PIXELFORMATDESCRIPTOR&)> PixelFormatChooser;

	CWglOffscreenContext() = default;
	~CWglOffscreenContext();

	CWglOffscreenContext(const CWglOffscreenContext&) = delete;
	CWglOffscreenContext& operator=(const CWglOffscreenContext&) = delete;

	// Double-buffered RGBA, 32 colour and 32 depth bits, no stencil; the
	// context is made current and GLEW set up. On failure what was made is
	// released again.
	RESULT Create(const PixelFormatChooser& chooser = PixelFormatChooser());
	// Releases the frame buffer, the context and the hidden window.
	void Destroy();

	HGLRC GetRenderContext() const;

	// A frame buffer of at least this size, bound for drawing and reading;
	// without frame-buffer objects the hidden window's own buffer is used.
	void PrepareFramebuffer(int width, int height);
	// Copies the frame's bottom-left width x height pixels into the
	// window's client area, top-left aligned.
	void Present(HWND window, int width, int height);

private:
	void DestroyFramebuffer();

	HWND m_window = nullptr;
	HDC m_deviceContext = nullptr;
	HGLRC m_renderContext = nullptr;
	uint32_t m_framebuffer = 0;
	uint32_t m_colorBuffer = 0;
	uint32_t m_depthBuffer = 0;
	int m_framebufferWidth = 0;
	int m_framebufferHeight = 0;
	std::vector<uint32_t> m_pixels;
};
