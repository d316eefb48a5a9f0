// The register window's page update under Wine: the text rebuilt from the
// context and the page repainted at once, as after every pause, step and
// breakpoint; in microseconds per update for each page.
#include <windows.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include "mips/MIPSCpu.h"
#include "ps2/VirtualMachine.h"
#include "ui_win32/debugger/RegViewPage.h"
#include "ui_win32/debugger/RegViewText.h"
#include "ui_win32/debugger/RegViewWnd.h"

namespace
{
	// A machine that reports itself paused and does nothing on Pause or Resume. It sends no state
	// changes of its own, so the benchmark decides when the register window hears of one.
	class CIdleMachine : public CVirtualMachine
	{
	public:
		STATUS GetStatus() const override
		{
			return PAUSED;
		}
		void Pause() override {}
		void Resume() override {}
	};

	// Builds one page's text without any window. The cases have to follow the page ids and the
	// order of the names in main; any id from 3 up gives the VU text.
	std::string TextOf(unsigned int id, const CMIPSCpu& context)
	{
		switch(id)
		{
		case 0:
			return CRegViewText::GetGeneralText(context.state);
		case 1:
			return CRegViewText::GetScuText(context.state);
		case 2:
			return CRegViewText::GetFpuText(context.state, CRegViewText::FPU_SINGLE);
		default:
			return CRegViewText::GetVuText(context.state);
		}
	}

	// Drains the queue without waiting, so messages left by a page switch are handled before the
	// clock starts.
	void Pump()
	{
		MSG message;
		while(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
		{
			DispatchMessageW(&message);
		}
	}
}

int main(int argc, char** argv)
{
	const double seconds = (argc > 1) ? atof(argv[1]) : 1.0;
	WNDCLASSW windowClass = {};
	windowClass.lpfnWndProc = DefWindowProcW;
	windowClass.hInstance = GetModuleHandleW(nullptr);
	windowClass.lpszClassName = L"RegViewBench";
	RegisterClassW(&windowClass);
	HWND frame = CreateWindowExW(0, L"RegViewBench", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1024, 800, nullptr,
	                             nullptr, windowClass.hInstance, nullptr);
	// The MDICLIENT class expects this structure as its creation parameter.
	CLIENTCREATESTRUCT clientCreate = {};
	HWND client = CreateWindowExW(0, L"MDICLIENT", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, 1024, 800,
	                              frame, nullptr, windowClass.hInstance, &clientCreate);
	// The machine and the context are declared before the window that is given them, so they
	// outlive it.
	CIdleMachine machine;
	CMIPSCpu context;
	CRegViewWnd window(client, machine, &context);
	// The registers window of the 1600x1200 layout.
	SetWindowPos(window, nullptr, 0, 0, 506, 725, SWP_NOZORDER);
	ShowWindow(window, SW_SHOW);
	Pump();
	// Indexed by page id, so it needs an entry for each id below PAGE_COUNT.
	const char* names[] = {"General", "SCU", "FPU", "VU"};
	for(unsigned int id = 0; id < CRegViewWnd::PAGE_COUNT; id++)
	{
		window.SelectPage(id);
		Pump();
		CRegViewPage* page = window.GetPage(id);
		unsigned int updates = 0;
		auto start = std::chrono::steady_clock::now();
		double elapsed = 0;
		while(elapsed < seconds)
		{
			// Changes a general, an FPU and a VU register before each update, so no two updates
			// work from the same state. The float patterns start at 1.0 and 2.0 and move up by the
			// smallest step.
			context.state.gpr[8].w[0] = updates;
			context.state.fpr[0].word = 0x3F800000 + updates;
			context.state.vf[1].w[0] = 0x40000000 + updates;
			page->Update();
			updates++;
			elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		}
		// Seconds to microseconds per update: 20000 updates in 1.0 s print as 50.0 us.
		printf("register page %s at 506x725: %u updates in %.2f s: %.1f us per update (text + repaint)\n", names[id],
		       updates, elapsed, elapsed * 1e6 / updates);
		// The text alone, to tell the two apart.
		unsigned int texts = 0;
		size_t length = 0;
		start = std::chrono::steady_clock::now();
		elapsed = 0;
		while(elapsed < seconds)
		{
			context.state.gpr[8].w[0] = texts;
			// Adding up the sizes makes use of each text and gives the average length printed
			// below.
			length += TextOf(id, context).size();
			texts++;
			elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		}
		printf("register page %s text alone: %.1f us (%zu bytes)\n", names[id], elapsed * 1e6 / texts, length / texts);
	}
	// What one machine signal costs: every page rebuilt, the shown one
	// repainted.
	window.SelectPage(0);
	// The switch back to the first page is handled here, outside the time of the signals.
	Pump();
	unsigned int signals = 0;
	auto start = std::chrono::steady_clock::now();
	double elapsed = 0;
	while(elapsed < seconds)
	{
		context.state.gpr[8].w[0] = signals;
		// Raised by hand, as the idle machine never raises it.
		machine.OnMachineStateChange();
		signals++;
		elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	}
	printf("machine signal, four pages: %u in %.2f s: %.1f us each\n", signals, elapsed, elapsed * 1e6 / signals);
	DestroyWindow(frame);
	return 0;
}
