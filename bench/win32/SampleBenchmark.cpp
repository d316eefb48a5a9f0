// The sample program in the program's own renderer, on a window like the
// main window's, for a few seconds of wall time: frames per second with frame
// skip 0, and what each thread spent per frame (CPU time).
#include <windows.h>
#include <tlhelp32.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>
#include "g_sampleElf.h"
#include "gs/GSH_OpenGLWin32.h"
#include "ps2/AppConfig.h"
#include "ps2/PS2VM.h"
#include "ps2/os/PS2OS.h"
#include "ui_win32/OutputWnd.h"

namespace
{
	// Zero until the GS thread has stored its id, which main waits for; zero is not a valid thread
	// id. Atomic, because one thread writes it and another polls it.
	std::atomic<DWORD> g_gsThread(0);

	// The program's renderer with one addition: its initialisation notes the thread it runs on, so
	// that main can ask for that thread's CPU time.
	class CTimedGSH : public CGSH_OpenGLWin32
	{
	public:
		using CGSH_OpenGLWin32::CGSH_OpenGLWin32;

	protected:
		void OnInitialize() override
		{
			g_gsThread = GetCurrentThreadId();
			CGSH_OpenGLWin32::OnInitialize();
		}
	};

	// Kernel plus user time since the thread began, so callers subtract two readings. A thread
	// that can't be opened or queried counts as 0.
	double ThreadCpuSeconds(DWORD threadId)
	{
		HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, threadId);
		if(!thread)
		{
			return 0;
		}
		FILETIME creation, exit, kernel, user;
		double seconds = 0;
		if(GetThreadTimes(thread, &creation, &exit, &kernel, &user))
		{
			// A FILETIME counts units of 100 ns in two 32-bit halves: 15000000 units / 1e7 are 1.5
			// s.
			auto value = [](const FILETIME& time)
			{ return (static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime) / 1e7; };
			seconds = value(kernel) + value(user);
		}
		CloseHandle(thread);
		return seconds;
	}

	LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
	{
		return DefWindowProcW(window, message, wparam, lparam);
	}

	// The frame and the output window belong to the main thread, so their messages are handled
	// only when it calls this. The waiting loops below therefore pump between short sleeps.
	void Pump()
	{
		MSG message;
		while(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
		{
			TranslateMessage(&message);
			DispatchMessageW(&message);
		}
	}
}

int main(int argc, char** argv)
{
	const double seconds = argc > 1 ? atof(argv[1]) : 5.0;
	{
		// The inner scope closes the file, and so writes out its buffer, before the machine boots
		// from it by name.
		std::ofstream file("sample.elf", std::ios::binary);
		file.write(reinterpret_cast<const char*>(g_sampleElf), g_sampleElf_SIZE);
	}

	WNDCLASSW frameClass = {};
	frameClass.lpfnWndProc = FrameProc;
	frameClass.hInstance = GetModuleHandleW(nullptr);
	frameClass.lpszClassName = L"SampleBenchFrame";
	RegisterClassW(&frameClass);
	HWND frame = CreateWindowExW(0, L"SampleBenchFrame", L"sample bench", WS_CAPTION | WS_VISIBLE | WS_CLIPCHILDREN, 0,
	                             0, 660, 500, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
	COutputWnd output(frame);

	auto machine = std::make_unique<CPS2VM>();
	machine->Initialize();
	DWORD emulationThread = 0;
	machine->CreateGSHandler(
	    [&]()
	    {
		    // The factory notes the thread that calls it; that thread's CPU time is the one
		    // reported as emulation.
		    emulationThread = GetCurrentThreadId();
		    // The front end's store, as the program runs it.
		    return new CTimedGSH(&output, CAppConfig::GetInstance());
	    });
	// Atomic, since the new-frame signal may arrive on another thread than the one that reads the
	// count.
	std::atomic<uint32_t> frames(0);
	auto connection = machine->GetGSHandler()->OnNewFrame.connect([&]() { frames++; });
	machine->GetOs().BootFromFile("sample.elf");
	// Until the id is there, the GS thread's CPU time can't be read.
	while(g_gsThread == 0)
	{
		Pump();
		Sleep(1);
	}

	machine->Resume();
	// A second to warm up: the recompiler's blocks, the texture cache.
	auto warmEnd = std::chrono::steady_clock::now() + std::chrono::seconds(1);
	while(std::chrono::steady_clock::now() < warmEnd)
	{
		Pump();
		Sleep(1);
	}

	// The counters already hold the start-up and the warm-up, so these readings are subtracted
	// from the ones taken at the end.
	const uint32_t startFrames = frames;
	const double startEmulation = ThreadCpuSeconds(emulationThread);
	const double startGs = ThreadCpuSeconds(g_gsThread);
	const double startUi = ThreadCpuSeconds(GetCurrentThreadId());
	auto start = std::chrono::steady_clock::now();
	auto end = start + std::chrono::duration<double>(seconds);
	while(std::chrono::steady_clock::now() < end)
	{
		Pump();
		Sleep(1);
	}
	// Measured again instead of taking the requested seconds, since the last pump and sleep run
	// past the end.
	const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	const uint32_t count = frames - startFrames;
	const double emulation = ThreadCpuSeconds(emulationThread) - startEmulation;
	const double gs = ThreadCpuSeconds(g_gsThread) - startGs;
	const double ui = ThreadCpuSeconds(GetCurrentThreadId()) - startUi;
	// Stops the machine after the readings, so that pausing is not part of them.
	machine->Pause();

	printf("sample: %u frames in %.2f s = %.1f frames/s (frame skip 0)\n", count, wall, count / wall);
	// With no frame there is nothing to divide by. Otherwise 300 frames in 5 s of wall time come
	// to 16.667 ms per frame.
	if(count != 0)
	{
		printf("per frame: wall %.3f ms, emulation thread %.3f ms CPU, GS thread %.3f ms CPU, UI thread %.3f ms CPU\n",
		       wall * 1000 / count, emulation * 1000 / count, gs * 1000 / count, ui * 1000 / count);
	}

	// The handler refers to the local frame counter, so it is detached before the GS handler and
	// the machine are taken down.
	connection.disconnect();
	machine->DestroyGSHandler();
	machine->Destroy();
	DestroyWindow(frame);
	return 0;
}
