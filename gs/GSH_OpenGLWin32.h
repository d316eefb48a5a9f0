#pragma once

#include <windows.h>
#include <functional>
#include <memory>
#include <vector>
#include "framework/win32/SettingsDialogProvider.h"
#include "framework/win32/Window.h"
#include "gs/GSH_OpenGL.h"
#include "gs/WglOffscreenContext.h"

// The GS handler the program makes: the OpenGL renderer drawing into the
// front end's output window through WGL. The context is made and used on the
// GS thread, on a hidden window of that thread, and draws into a frame-buffer
// object; each flip copies the frame into the output window with GDI. (Under
// Wine, GL in a child window never reaches the screen and its pixel format
// waits on the window's thread.) A display change sizes the output window,
// the clamp program's texts come from the program's "SHADER" resources, and
// the renderer's settings dialog is offered to the front end.
class CGSH_OpenGLWin32 : public CGSH_OpenGL, public CSettingsDialogProvider
{
public:
	// The output window and the preference store are the front end's and
	// outlive the handler.
	CGSH_OpenGLWin32(Framework::Win32::CWindow* outputWindow, Framework::CConfig& config);
	~CGSH_OpenGLWin32() override;

	// For CPS2VM::CreateGSHandler: a factory, run on the emulation thread,
	// that makes a handler drawing into the output window with the store's
	// settings.
	static FactoryFunction GetFactoryFunction(Framework::Win32::CWindow* outputWindow, Framework::CConfig& config);
	static CGSHandler* Create(Framework::Win32::CWindow* outputWindow, Framework::CConfig& config);

	// The settings window is the front end's: it hands the renderer the way
	// to make one, so that the renderer needn't know the front end.
	typedef std::function<std::unique_ptr<Framework::Win32::CModalWindow>(HWND, CGSH_OpenGL&)> SettingsDialogFactory;
	static void SetSettingsDialogFactory(SettingsDialogFactory factory);

	// The window the factory makes; null when there is no factory, and
	// closing "it" still reloads the settings.
	std::unique_ptr<Framework::Win32::CModalWindow> CreateSettingsDialog(HWND parent) override;
	// User-interface thread, machine paused: reads the settings again and has
	// the texture cache flushed on the GS thread (not awaited), so textures
	// are made again with the new filters.
	void OnSettingsDialogDestroyed() override;

protected:
	void OnInitialize() override;
	void OnRelease() override;
	void OnFlip() override;
	void SetViewport(int width, int height) override;
	void LoadShaderSource(uint32_t shader, int kind) override;

	// The pixel format for the output window's device context (0 for none).
	virtual int ChooseOutputPixelFormat(HDC deviceContext, const PIXELFORMATDESCRIPTOR& format);

	HGLRC GetRenderContext() const
	{
		return m_context.GetRenderContext();
	}

private:
	bool CreateContext();
	void DestroyContext();
	void ReportFailure(const char* reason);

	Framework::Win32::CWindow* m_outputWindow = nullptr;
	HWND m_window = nullptr;
	CWglOffscreenContext m_context;
	int m_viewportWidth = 0;
	int m_viewportHeight = 0;
};
