// The memory-card manager's save list with ten saves, all ten tiles on
// screen, under Wine and llvmpipe: first its frame drawn off screen and
// copied into a window back to back (no 16 ms pause), then the list window
// itself with its render thread, as the user sees it. Frames per second of
// wall time.
#include <windows.h>
#include <GL/glew.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include "bench/win32/GameLikeIcon.h"
#include "gs/WglOffscreenContext.h"
#include "tests/TestSupport.h"
#include "tests/ui_win32/saves/SaveFixtures.h"
#include "ui_win32/MemoryCardView.h"
#include "ui_win32/saves/MemoryCard.h"
#include "ui_win32/saves/MemoryCardTiles.h"

namespace
{
	const int SAVES = 10;
	const int TILE = 100;
	const int WIDTH = TILE;
	const int HEIGHT = TILE * SAVES;

	HWND MakeWindow(const wchar_t* className)
	{
		WNDCLASSW windowClass = {};
		windowClass.lpfnWndProc = DefWindowProcW;
		windowClass.hInstance = GetModuleHandleW(nullptr);
		windowClass.lpszClassName = className;
		RegisterClassW(&windowClass);
		return CreateWindowExW(0, className, L"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, WIDTH + 100,
		                       HEIGHT + 10, nullptr, nullptr, windowClass.hInstance, nullptr);
	}

	void PumpMessages()
	{
		MSG message;
		while(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
		{
			TranslateMessage(&message);
			DispatchMessageW(&message);
		}
	}

	double Since(std::chrono::steady_clock::time_point start)
	{
		return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	}

	// The render thread's frame without its pause, on this thread.
	bool RunFrames(const CMemoryCard& card, double seconds)
	{
		HWND window = MakeWindow(L"SaveListBench");
		CWglOffscreenContext context;
		if(context.Create() != CWglOffscreenContext::RESULT_OK)
		{
			printf("no OpenGL context\n");
			return false;
		}
		glEnable(GL_TEXTURE_2D);
		glClearColor(1, 1, 1, 1);
		int frames = 0;
		double elapsed = 0;
		{
			CMemoryCardTiles tiles;
			tiles.SetMemoryCard(&card);
			const CMemoryCardTiles::GEOMETRY geometry = {WIDTH, HEIGHT, TILE, TILE, 0, 0};
			context.PrepareFramebuffer(WIDTH, HEIGHT);
			// The first frame loads the icons.
			tiles.DrawFrame(geometry);
			auto start = std::chrono::steady_clock::now();
			while(elapsed < seconds)
			{
				tiles.DrawFrame(geometry);
				context.Present(window, WIDTH, HEIGHT);
				frames++;
				PumpMessages();
				elapsed = Since(start);
			}
		}
		printf("save list %dx%d, %d tiles of 300 triangles, off screen plus copy: %d frames in %.2f s: %.1f frames/s\n",
		       WIDTH, HEIGHT, SAVES, frames, elapsed, frames / elapsed);
		context.Destroy();
		DestroyWindow(window);
		return true;
	}

	// The list window itself: its render thread pauses 16 ms after each
	// frame.
	void RunView(const CMemoryCard& card, double seconds)
	{
		HWND parent = MakeWindow(L"SaveListViewBench");
		RECT rect = {0, 0, WIDTH, HEIGHT};
		AdjustWindowRectEx(&rect, WS_CHILD | WS_VSCROLL, FALSE, WS_EX_CLIENTEDGE);
		rect.right += GetSystemMetrics(SM_CXVSCROLL);
		OffsetRect(&rect, -rect.left, -rect.top);
		auto view = std::make_unique<CMemoryCardView>(parent, rect);
		view->SetMemoryCard(&card);
		RECT client = {};
		GetClientRect(view->m_hWnd, &client);
		// Past the frames that load the icons.
		for(int i = 0; i < 500 && view->GetFrameCount() < 2; i++)
		{
			PumpMessages();
			Sleep(5);
		}
		uint32_t first = view->GetFrameCount();
		auto start = std::chrono::steady_clock::now();
		double elapsed = 0;
		while(elapsed < seconds)
		{
			PumpMessages();
			Sleep(5);
			elapsed = Since(start);
		}
		uint32_t frames = view->GetFrameCount() - first;
		printf("save list window %ldx%ld, %d tiles, its render thread: %u frames in %.2f s: %.1f frames/s\n",
		       client.right, client.bottom, SAVES, frames, elapsed, frames / elapsed);
		view.reset();
		DestroyWindow(parent);
	}
}

int main(int argc, char** argv)
{
	double seconds = (argc > 1) ? atof(argv[1]) : 3.0;
	TestSupport::CTempDirectory folder;
	for(int save = 0; save < SAVES; save++)
	{
		std::string id = "SAVE" + std::to_string(save);
		std::filesystem::path saveFolder = folder.Path() / id;
		std::filesystem::create_directories(saveFolder);
		TestSupport::WriteFile(saveFolder / "icon.sys", SaveFixtures::TextOf(SaveFixtures::IconSys(id, 0)));
		TestSupport::WriteFile(saveFolder / "icon.ico", SaveFixtures::TextOf(MakeGameLikeIcon(save)));
	}
	CMemoryCard card(folder.Path());
	card.ScanSaves();
	if(card.GetSaveCount() != SAVES)
	{
		printf("the card holds %u saves, not %d\n", static_cast<unsigned int>(card.GetSaveCount()), SAVES);
		return 1;
	}
	if(!RunFrames(card, seconds))
	{
		return 1;
	}
	RunView(card, seconds);
	return 0;
}
