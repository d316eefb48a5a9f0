// The save-icon preview's frame without its 16 ms pause, under Wine and
// llvmpipe: drawn off screen and copied into a window, as its render
// thread does, in frames per second of wall time.
#include <windows.h>
#include <GL/glew.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include "bench/win32/GameLikeIcon.h"
#include "framework/PtrStream.h"
#include "gs/WglOffscreenContext.h"
#include "tests/ui_win32/saves/SaveFixtures.h"
#include "ui_win32/saves/IconPreview.h"
#include "ui_win32/saves/SaveIconRenderer.h"

namespace
{
	const int WIDTH = 300;
	const int HEIGHT = 250;

	// A 300-triangle icon over the texture, as game icons have.
	std::unique_ptr<CIcon> MakeIcon()
	{
		static SaveFixtures::Bytes bytes = MakeGameLikeIcon(0);
		Framework::CPtrStream stream(bytes.data(), bytes.size());
		return std::make_unique<CIcon>(stream);
	}
}

int main(int argc, char** argv)
{
	double seconds = (argc > 1) ? atof(argv[1]) : 3.0;
	WNDCLASSW windowClass = {};
	windowClass.lpfnWndProc = DefWindowProcW;
	windowClass.hInstance = GetModuleHandleW(nullptr);
	windowClass.lpszClassName = L"IconPreviewBench";
	RegisterClassW(&windowClass);
	HWND window = CreateWindowExW(0, L"IconPreviewBench", L"", WS_POPUP | WS_VISIBLE, 0, 0, WIDTH, HEIGHT, nullptr,
	                              nullptr, windowClass.hInstance, nullptr);
	CWglOffscreenContext context;
	if(context.Create() != CWglOffscreenContext::RESULT_OK)
	{
		printf("no OpenGL context\n");
		return 1;
	}
	glEnable(GL_TEXTURE_2D);
	glClearColor(1, 1, 1, 1);
	CSaveIconRenderer renderer(MakeIcon());
	CIconPreview preview;
	context.PrepareFramebuffer(WIDTH, HEIGHT);
	auto start = std::chrono::steady_clock::now();
	int frames = 0;
	double elapsed = 0;
	while(elapsed < seconds)
	{
		preview.DrawFrame(WIDTH, HEIGHT, &renderer);
		context.Present(window, WIDTH, HEIGHT);
		frames++;
		MSG message;
		while(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
		{
			DispatchMessageW(&message);
		}
		elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	}
	printf("icon preview %dx%d, 300 triangles: %d frames in %.2f s: %.1f frames/s\n", WIDTH, HEIGHT, frames, elapsed,
	       frames / elapsed);
	context.Destroy();
	DestroyWindow(window);
	return 0;
}
