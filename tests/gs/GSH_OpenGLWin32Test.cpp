/*
 * Drives the Win32 OpenGL renderer against real windows and checks window size, context ownership,
 * screen pixels, shader texts, failure messages and settings. Each test makes a window first and
 * then a handler on it, so the handler is destroyed while its window object still exists, except
 * where a test removes the window on purpose. Register writes and GL queries go to the GS thread
 * through blocking calls, so results captured by reference can be read as soon as the call
 * returns. Window and screen changes are polled for with a time limit instead. All handlers share
 * one configuration, so a test that changes a preference has to put it back.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/glew.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>
#include "framework/Config.h"
#include "framework/win32/ScriptedUserInteraction.h"
#include "gs/GSH_OpenGLWin32.h"
#include "tests/TestSupport.h"
#include "tests/XvfbScreen.h"
#include "tests/framework/win32/TestWindow.h"
#include "tests/gs/ShaderTexts.h"

typedef CGSHandler::RegisterWrite RegisterWrite;

namespace
{
	// The renderer's preferences for the whole run, in a folder of its own
	// rather than the user's Config.xml.
	Framework::CConfig& TestConfig()
	{
		// Built on first use and destroyed in reverse order: the folder exists before the
		// configuration takes a path in it, and outlives it.
		static TestSupport::CTempDirectory folder;
		static Framework::CConfig config(folder.Path() / "Config.xml");
		return config;
	}

	// The handler as the program makes it, with a way in for the tests.
	class CTestableGSH : public CGSH_OpenGLWin32
	{
	public:
		explicit CTestableGSH(Framework::Win32::CWindow* window)
		    : CGSH_OpenGLWin32(window, TestConfig())
		{
		}
		~CTestableGSH() override
		{
			// The flag stays set when a test calls Release() itself, so Release() then runs a
			// second time here and has to bear that. A handler that was never started is not
			// released.
			if(m_started)
			{
				Release();
			}
		}

		void Start()
		{
			// Set before Initialize(), so that the destructor still releases a handler whose start
			// went wrong halfway.
			m_started = true;
			Initialize();
			Sync();
		}

		void RunOnGSThread(const std::function<void()>& call)
		{
			// The second argument makes the caller wait. That is what lets the tests pass lambdas
			// that capture their locals by reference.
			SendGSCall(call, true);
		}
		void Sync()
		{
			// An empty call that is waited for: once it has run, the calls queued ahead of it have
			// run too.
			SendGSCall([]() {}, true);
		}
		void Write(const std::vector<RegisterWrite>& writes)
		{
			// The array is handed over to WriteRegisters and not freed here. It is a heap copy, so
			// the caller's list may be a temporary.
			auto array = new RegisterWrite[writes.size()];
			std::copy(writes.begin(), writes.end(), array);
			WriteRegisters(array, static_cast<uint32_t>(writes.size()));
			Sync();
		}

		using CGSH_OpenGL::FindCachedTexture;
		using CGSH_OpenGLWin32::GetRenderContext;
		using CGSH_OpenGLWin32::LoadShaderSource;

		int choosePixelFormatCalls = 0;
		bool failPixelFormat = false;

	protected:
		int ChooseOutputPixelFormat(HDC deviceContext, const PIXELFORMATDESCRIPTOR& format) override
		{
			choosePixelFormatCalls++;
			// Zero is how Win32 reports that no pixel format was found. The call is counted before
			// this, so a forced failure counts as well.
			return failPixelFormat ? 0 : CGSH_OpenGLWin32::ChooseOutputPixelFormat(deviceContext, format);
		}

	private:
		bool m_started = false;
	};

	// A visible top-level window standing for the front end's output window.
	class COutputWindow : public TestSupport::CTestWindow
	{
	public:
		explicit COutputWindow(DWORD style = WS_POPUP)
		    : TestSupport::CTestWindow(300, 200, style | WS_VISIBLE)
		{
		}
	};

	SIZE ClientSize(HWND window)
	{
		// Zeroed first, so a failed query reads as 0 x 0 and matches none of the sizes waited for.
		RECT rect = {};
		GetClientRect(window, &rect);
		return {rect.right - rect.left, rect.bottom - rect.top};
	}

	// Pumps this thread's messages until the condition holds or 5 s pass.
	bool WaitFor(const std::function<bool()>& condition)
	{
		// A window's messages are handled by the thread that created it, so a resize asked for by
		// the GS thread needs this thread to keep pumping. The condition is tested before the
		// clock, so one that already holds returns at once.
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
		while(!condition())
		{
			if(std::chrono::steady_clock::now() > deadline)
			{
				return false;
			}
			TestSupport::PumpMessages();
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		return true;
	}

	using CScreen = TestSupport::CXvfbScreen;

	RegisterWrite Prim(uint64_t value)
	{
		return {CGSHandler::GS_REG_PRIM, value};
	}

	RegisterWrite Rgbaq(uint32_t r, uint32_t g, uint32_t b)
	{
		// Red is in the lowest byte, then green, blue and a fixed alpha of 0x80; the upper word is
		// 1.0 as a float. Rgbaq(0x40, 0x20, 0x60) has the low word 0x80602040. Components must
		// stay within 0xFF or they spill into the next one.
		return {CGSHandler::GS_REG_RGBAQ, r | (g << 8) | (b << 16) | (0x80U << 24) | (0x3F800000ULL << 32)};
	}

	RegisterWrite Xyz2(uint32_t x, uint32_t y)
	{
		// Coordinates are fixed point with four fraction bits, x in the low 16 bits and y above
		// it. Xyz2(640, 448) stores 0x2800 and 0x1C00. Whole values must stay below 4096 to fit.
		return {CGSHandler::GS_REG_XYZ2, (x * 16) | (static_cast<uint64_t>(y * 16) << 16)};
	}

	// DISPLAY1 is written as two 32-bit halves; the upper one holds the width less one in its low
	// 12 bits and dh above them. The window height the tests expect is not simply dh + 1: with
	// mode 3, dh is 403 and the height 512.
	void SetDisplay(CGSHandler& gs, uint32_t dh)
	{
		gs.WritePrivilegedRegister(CGSHandler::GS_PMODE, 1);
		gs.WritePrivilegedRegister(CGSHandler::GS_DISPLAY1, 0);
		gs.WritePrivilegedRegister(CGSHandler::GS_DISPLAY1 + 4, 639 | (dh << 12));
	}
}

TEST(GSH_OpenGLWin32Test, FactoryMakesAHandlerForTheOutputWindow)
{
	COutputWindow window;
	auto factory = CGSH_OpenGLWin32::GetFactoryFunction(&window, TestConfig());
	std::unique_ptr<CGSHandler> handler(factory());
	ASSERT_NE(dynamic_cast<CGSH_OpenGLWin32*>(handler.get()), nullptr);
	// The front end finds the settings dialog by a run-time cast.
	EXPECT_NE(dynamic_cast<CSettingsDialogProvider*>(handler.get()), nullptr);

	// Brought up, it sizes the window it was made for: 512 x 384 at first.
	handler->Initialize();
	EXPECT_TRUE(WaitFor(
	    [&]()
	    {
		    SIZE size = ClientSize(window);
		    return size.cx == 512 && size.cy == 384;
	    }));
	// This is the plain class, without the destructor of CTestableGSH that releases a started
	// handler, so the test does it.
	handler->Release();
}

TEST(GSH_OpenGLWin32Test, ContextIsCurrentOnTheGSThreadOnly)
{
	COutputWindow window;
	CTestableGSH gs(&window);
	gs.Start();
	ASSERT_NE(gs.GetRenderContext(), nullptr);
	HGLRC current = nullptr;
	std::string version;
	gs.RunOnGSThread(
	    [&]()
	    {
		    current = wglGetCurrentContext();
		    // Copied into a string on the GS thread, where the context is current. Without a
		    // current context glGetString returns null, which must not reach std::string; the
		    // assertion above guards against that.
		    version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
	    });
	EXPECT_EQ(current, gs.GetRenderContext());
	EXPECT_FALSE(version.empty());
	// The current context is a per-thread matter in WGL, so the test's thread must still have
	// none.
	EXPECT_EQ(wglGetCurrentContext(), nullptr);

	// Released, it lets go of it.
	gs.Release();
	// The variable still holds the old context, so the check below also fails if this call never
	// runs after the release.
	gs.RunOnGSThread([&]() { current = wglGetCurrentContext(); });
	EXPECT_EQ(current, nullptr);
	EXPECT_EQ(gs.GetRenderContext(), nullptr);
}

TEST(GSH_OpenGLWin32Test, FlipSwapsTheDrawnFrameOntoTheScreen)
{
	if(!CScreen::IsAvailable())
	{
		GTEST_SKIP() << "no Xvfb frame-buffer file (run under scripts/with-wine.sh)";
	}
	COutputWindow window;
	// SWP_NOSIZE makes the two zero sizes ignored; only the position changes.
	SetWindowPos(window, nullptr, 50, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
	CTestableGSH gs(&window);
	gs.Start();
	SetDisplay(gs, 447);
	gs.Sync();
	// The resize has to be finished before the origin is taken and the frame drawn.
	ASSERT_TRUE(WaitFor([&]() { return ClientSize(window).cy == 448; }));
	POINT origin = {0, 0};
	ClientToScreen(window, &origin);

	// Drawn into the back buffer: not on the screen before the flip.
	gs.Write({Prim(6), Rgbaq(0x40, 0x20, 0x60), Xyz2(0, 0), Xyz2(640, 448)});
	// The colour expected on the screen is twice the one written, as 0xRRGGBB: 0x40, 0x20, 0x60
	// become 0x80, 0x40, 0xC0.
	EXPECT_NE(CScreen::GetPixel(origin.x + 100, origin.y + 100), 0x8040C0u);
	int frames = 0;
	gs.OnNewFrame.connect([&]() { frames++; });
	gs.Flip();
	gs.Sync();
	EXPECT_EQ(frames, 1);
	EXPECT_TRUE(WaitFor([&]() { return CScreen::GetPixel(origin.x + 100, origin.y + 100) == 0x8040C0u; }))
	    << std::hex << CScreen::GetPixel(origin.x + 100, origin.y + 100);
}

TEST(GSH_OpenGLWin32Test, DisplayChangesResizeTheWindow)
{
	// A framed window: its client area gets the size, not its outer edge.
	COutputWindow window(WS_OVERLAPPEDWINDOW);
	RECT before = {};
	GetWindowRect(window, &before);
	CTestableGSH gs(&window);
	gs.Start();
	ASSERT_TRUE(WaitFor(
	    [&]()
	    {
		    SIZE size = ClientSize(window);
		    return size.cx == 512 && size.cy == 384;
	    }));
	struct CASE
	{
		uint32_t mode;
		LONG height;
	};
	// The display heights passed below come out as 403, 428 and 402, so no two steps in a row
	// write the same display.
	for(const auto& c : {CASE{3, 512}, CASE{28, 480}, CASE{2, 448}})
	{
		gs.SetCrtMode(false, c.mode, false);
		// A display size of its own makes it apply.
		SetDisplay(gs, 400 + c.mode);
		gs.Sync();
		EXPECT_TRUE(WaitFor(
		    [&]()
		    {
			    SIZE size = ClientSize(window);
			    return size.cx == 640 && size.cy == c.height;
		    }))
		    << "mode " << c.mode << ": " << ClientSize(window).cx << " x " << ClientSize(window).cy;
		GLint viewport[4] = {};
		gs.RunOnGSThread([&]() { glGetIntegerv(GL_VIEWPORT, viewport); });
		EXPECT_EQ(viewport[2], 640);
		EXPECT_EQ(viewport[3], c.height);
	}
	// Resized where it was.
	RECT after = {};
	GetWindowRect(window, &after);
	EXPECT_EQ(after.left, before.left);
	EXPECT_EQ(after.top, before.top);
}

TEST(GSH_OpenGLWin32Test, ShaderTextsComeFromTheResources)
{
	COutputWindow window;
	CTestableGSH gs(&window);
	gs.Start();
	std::string texts[2];
	std::string error;
	GLint program = 0;
	gs.RunOnGSThread(
	    [&]()
	    {
		    const GLenum kinds[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
		    for(int i = 0; i < 2; i++)
		    {
			    GLuint shader = glCreateShader(kinds[i]);
			    // The shader names are 1 for the vertex text and 2 for the fragment text; 3 is
			    // tried below as one that doesn't exist.
			    gs.LoadShaderSource(shader, i + 1);
			    GLint length = 0;
			    glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
			    // One character more than reported, so that the buffer is never empty and ends in
			    // a zero even if the length is 0.
			    std::vector<char> text(length + 1);
			    glGetShaderSource(shader, length + 1, nullptr, text.data());
			    texts[i] = text.data();
			    glDeleteShader(shader);
		    }
		    // Caught inside the lambda, because the exception is raised on the GS thread and not
		    // in the test's own.
		    try
		    {
			    gs.LoadShaderSource(0, 3);
		    }
		    catch(const std::runtime_error& exception)
		    {
			    error = exception.what();
		    }
	    });
	EXPECT_EQ(texts[0], TestSupport::g_vertexShaderText);
	EXPECT_EQ(texts[1], TestSupport::g_fragmentShaderText);
	EXPECT_EQ(error, "Invalid shader name.");

	// They make a program that draws: a region-repeat sprite over 16
	// texels shows (u AND 3) OR 4.
	std::vector<uint32_t> texels(16);
	for(uint32_t i = 0; i < 16; i++)
	{
		// The texel's index is kept in red, at most 15 * 16 = 240, so a pixel read back tells
		// which texel it came from.
		texels[i] = (i * 16) | (0x80U << 24);
	}
	gs.Write({{CGSHandler::GS_REG_BITBLTBUF, 0x100ULL << 32 | 1ULL << 48},
	          {CGSHandler::GS_REG_TRXPOS, 0},
	          {CGSHandler::GS_REG_TRXREG, 16 | 1ULL << 32},
	          {CGSHandler::GS_REG_TRXDIR, 0}});
	// 64 bytes are 16 texels of four bytes, exactly the 16 x 1 rectangle set up above.
	gs.SendImageData(texels.data(), 64);
	SetDisplay(gs, 447);
	gs.Sync();
	// The drawable takes the window's new size at the next swap.
	ASSERT_TRUE(WaitFor([&]() { return ClientSize(window).cy == 448; }));
	gs.Flip();
	// The texture is 2^4 = 16 texels wide and one high. CLAMP_1 selects region repeat for u only,
	// with 3 as the mask and 4 as the bits to set. UV has four fraction bits, so u runs from 0 to
	// 16 over 16 pixels, one texel for each.
	gs.Write({{CGSHandler::GS_REG_TEX0_1, 0x100 | 1 << 14 | 4ULL << 26 | 1ULL << 34 | 1ULL << 35},
	          {CGSHandler::GS_REG_CLAMP_1, 3 | 3 << 4 | 4 << 14},
	          Prim(6 | 1 << 4 | 1 << 8),
	          {CGSHandler::GS_REG_UV, 0},
	          Xyz2(10, 10),
	          {CGSHandler::GS_REG_UV, 16 * 16 | (16 << 16)},
	          Xyz2(26, 11)});
	std::vector<uint32_t> row(16);
	gs.RunOnGSThread(
	    [&]()
	    {
		    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
		    glFinish();
		    glReadBuffer(GL_BACK);
		    glPixelTransferf(GL_ALPHA_SCALE, 1.0f);
		    GLint viewport[4] = {};
		    glGetIntegerv(GL_VIEWPORT, viewport);
		    // GL counts rows from the bottom: with a height of 448, row 437 is the sprite's row 10
		    // from the top. The back buffer is read because the sprite hasn't been flipped.
		    glReadPixels(10, viewport[3] - 11, 16, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
	    });
	// The draw must not leave its shader program bound.
	EXPECT_EQ(program, 0);
	for(uint32_t u = 0; u < 16; u++)
	{
		// The low byte is red. For u = 10 the texel is (10 & 3) | 4 = 6, so 96 is expected.
		EXPECT_EQ(row[u] & 0xFF, ((u & 3) | 4) * 16) << "u " << u;
	}
}

TEST(GSH_OpenGLWin32Test, FailuresAreReportedAndNothingIsDrawn)
{
	Framework::Win32::CScriptedUserInteraction user;

	// No pixel format for the window.
	{
		COutputWindow window;
		CTestableGSH gs(&window);
		// Has to be set before Start(), which is where the pixel format is chosen.
		gs.failPixelFormat = true;
		testing::internal::CaptureStdout();
		gs.Start();
		fflush(stdout);
		EXPECT_EQ(testing::internal::GetCapturedStdout(),
		          "GSH_OpenGL: Couldn't set a pixel format for OpenGL on the output window.\r\n");
		EXPECT_EQ(gs.GetRenderContext(), nullptr);
		// The machine still runs: registers, transfers and flips are taken.
		gs.Write({Prim(6), Rgbaq(0x40, 0, 0), Xyz2(0, 0), Xyz2(10, 10)});
		gs.Flip();
		gs.Sync();
	}
	// A window that is gone.
	{
		auto window = std::make_unique<COutputWindow>();
		CTestableGSH gs(window.get());
		window.reset();
		testing::internal::CaptureStdout();
		gs.Start();
		fflush(stdout);
		EXPECT_EQ(testing::internal::GetCapturedStdout(),
		          "GSH_OpenGL: Couldn't get the output window's device context.\r\n");
		// The device context comes first; without one the pixel format must not even be asked for.
		EXPECT_EQ(gs.choosePixelFormatCalls, 0);
	}
	// Each failure was shown to the user, not left as a black window.
	const auto& boxes = user.GetMessageBoxes();
	// Stops the test on a wrong count, since front() and back() need a box to look at. The order
	// is that of the two blocks above.
	ASSERT_EQ(boxes.size(), 2u);
	EXPECT_EQ(boxes.front().text,
	          L"Couldn't set a pixel format for OpenGL on the output window. Nothing will be drawn.");
	EXPECT_EQ(boxes.front().type, static_cast<UINT>(MB_OK | MB_ICONERROR));
	EXPECT_EQ(boxes.back().text, L"Couldn't get the output window's device context. Nothing will be drawn.");
}

TEST(GSH_OpenGLWin32Test, SettingsAreReadAgainAfterTheDialog)
{
	COutputWindow window;
	CTestableGSH gs(&window);
	gs.Start();
	// The renderer settings window comes later: no dialog yet.
	EXPECT_EQ(gs.CreateSettingsDialog(window), nullptr);

	for(auto name : {CGSH_OpenGL::PREF_LINEASQUADS, CGSH_OpenGL::PREF_FORCEBILINEARTEXTURES,
	                 CGSH_OpenGL::PREF_FORCEFLIPPINGVSYNC, CGSH_OpenGL::PREF_FIXSMALLZVALUES})
	{
		auto preference = TestConfig().FindBooleanPreference(name);
		ASSERT_NE(preference, nullptr) << name;
		EXPECT_FALSE(preference->GetValue()) << name;
	}

	// A texture in the cache before.
	std::vector<uint32_t> texels(16, 0x80FFFFFF);
	gs.Write({{CGSHandler::GS_REG_BITBLTBUF, 0x100ULL << 32 | 1ULL << 48},
	          {CGSHandler::GS_REG_TRXPOS, 0},
	          {CGSHandler::GS_REG_TRXREG, 4 | 4ULL << 32},
	          {CGSHandler::GS_REG_TRXDIR, 0}});
	gs.SendImageData(texels.data(), 64);
	// Same address as the upload, with width and height of 2^2 = 4 texels, matching the 4 x 4
	// transfer. The same value is the key for the cache lookups below.
	const uint64_t tex0 = 0x100 | 1 << 14 | 2ULL << 26 | 2ULL << 30;
	gs.Write({{CGSHandler::GS_REG_TEX0_1, tex0}, Prim(6 | 1 << 4), Xyz2(0, 0), Xyz2(4, 4)});
	uint32_t texture = 0;
	gs.RunOnGSThread([&]() { texture = gs.FindCachedTexture(tex0); });
	ASSERT_NE(texture, 0u);

	// The dialog wrote a setting; the handler reads it once the dialog is
	// gone, and every texture is made again.
	TestConfig().FindBooleanPreference(CGSH_OpenGL::PREF_FORCEFLIPPINGVSYNC)->SetValue(true);
	EXPECT_TRUE(CSettingsDialogProvider::RunSettingsDialog(&gs, window));
	gs.Sync();
	int frames = 0;
	gs.OnNewFrame.connect([&]() { frames++; });
	// With the preference on, the vertical blank alone has to produce a frame; there is no Flip()
	// here. That shows the new value was read.
	gs.OnVBlankStart();
	EXPECT_EQ(frames, 1);
	uint32_t cached = 0;
	bool isTexture = true;
	gs.RunOnGSThread(
	    [&]()
	    {
		    cached = gs.FindCachedTexture(tex0);
		    // Asks GL about the old texture name, so the test sees that the texture itself was
		    // deleted and not just dropped from the cache.
		    isTexture = glIsTexture(texture) == GL_TRUE;
	    });
	EXPECT_EQ(cached, 0u);
	EXPECT_FALSE(isTexture);
	// The configuration outlives this test, and the check at its start expects false, so the value
	// is put back.
	TestConfig().FindBooleanPreference(CGSH_OpenGL::PREF_FORCEFLIPPINGVSYNC)->SetValue(false);
	gs.LoadSettings();
}
