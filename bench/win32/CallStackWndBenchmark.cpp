// The call-stack window's update after a step or a breakpoint under Wine: the
// walk plus rebuilding the list view's rows, for a shallow stack and one at
// the frame cap (1000 calls, 256 rows), in microseconds per update of wall time.
#include <windows.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include "bench/RecursionGuest.h"
#include "framework/win32/MDIFrame.h"
#include "ps2/VirtualMachine.h"
#include "ui_win32/debugger/CallStackWnd.h"

namespace
{
	class CBenchFrame : public Framework::Win32::CMDIFrame
	{
	public:
		CBenchFrame()
		{
			const wchar_t* name = L"CallStackBenchFrame";
			WNDCLASSEXW windowClass;
			FillWindowClass(windowClass, name);
			RegisterClassExW(&windowClass);
			Create(0, name, L"Call stack", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE,
			       Framework::Win32::CRect(0, 0, 1600, 1200), nullptr);
			CreateClient();
		}
		~CBenchFrame() override
		{
			Destroy();
		}
	};

	class CPausedMachine : public CVirtualMachine
	{
	public:
		STATUS GetStatus() const override
		{
			return PAUSED;
		}
		void Pause() override {}
		void Resume() override {}
	};

	void Measure(CBenchFrame& frame, unsigned int depth, int updates)
	{
		CPausedMachine machine;
		CRecursionGuest guest(depth);
		CCallStackWnd window(*frame.GetClient(), machine, &guest.cpu);
		// The layout of the 1600x1200 arrangement: 506x407.
		SetWindowPos(window, nullptr, 1094, 725, 506, 407, SWP_NOZORDER | SWP_SHOWWINDOW);
		const int rows = window.GetList().GetItemCount();
		const auto start = std::chrono::steady_clock::now();
		for(int update = 0; update < updates; update++)
		{
			window.Update();
			UpdateWindow(window.GetList().m_hWnd);
		}
		const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		printf("call-stack update, %u nested calls (%d rows): %d updates in %.3f s: %.1f us per update\n", depth, rows,
		       updates, elapsed, elapsed * 1e6 / updates);
	}
}

int main(int argc, char** argv)
{
	const int updates = (argc > 1) ? std::atoi(argv[1]) : 2000;
	CBenchFrame frame;
	Measure(frame, 3, updates);
	Measure(frame, 1000, updates / 10);
	return 0;
}
