// The debugger's F10 at the 1600x1200 layout: from the step command to the
// four EE views repainted after the machine's signals, in milliseconds.
#include <windows.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>
#include "g_debuggerGuest.h"
#include "ps2/PS2VM.h"
#include "ps2/os/PS2OS.h"
#include "ui_win32/debugger/Debugger.h"
#include "ui_win32/resource.h"

namespace
{
	// Handles what is queued and returns once the queue is empty instead of blocking, so callers
	// can poll a condition between calls.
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
	const int steps = argc > 1 ? atoi(argv[1]) : 200;
	{
		// The inner scope closes the file, and so flushes it, before BootFromFile opens it.
		std::ofstream file("guest.elf", std::ios::binary);
		file.write(reinterpret_cast<const char*>(g_debuggerGuest), g_debuggerGuest_SIZE);
	}
	auto machine = std::make_unique<CPS2VM>();
	machine->Initialize();
	machine->GetOs().BootFromFile("guest.elf");
	auto debugger = std::make_unique<CDebugger>(*machine);
	ShowWindow(*debugger, SW_SHOWMAXIMIZED);
	SendMessageW(*debugger, WM_COMMAND, ID_DEBUGGER_WINDOW_LAYOUT1600, 0);
	Pump();

	// Connected after the views: it runs once their slots have.
	std::atomic<uint32_t> signals(0);
	// The counter is atomic, so it stays right whichever thread raises the signal.
	auto connection = machine->OnMachineStateChange.connect([&]() { signals++; });
	HWND client = *debugger->GetClient();

	std::vector<double> times;
	std::vector<double> stepTimes;
	// Ten extra passes warm up: with 200 steps, 210 run and the last 200 are recorded.
	for(int i = 0; i < steps + 10; i++)
	{
		// Read before the command is sent, so a signal raised while SendMessageW is still running
		// counts as a change.
		const uint32_t before = signals;
		auto start = std::chrono::steady_clock::now();
		SendMessageW(*debugger, WM_COMMAND, ID_DEBUGGER_VM_STEP, 0);
		// Both conditions are needed: the status may still read PAUSED before the step begins, and
		// a signal alone doesn't show that the machine has stopped.
		while(signals == before || machine->GetStatus() != CVirtualMachine::PAUSED)
		{
			Pump();
		}
		auto stepped = std::chrono::steady_clock::now();
		// What the slots handed over, then the paint itself.
		Pump();
		// Without RDW_INVALIDATE this paints only the areas already marked invalid, and does so
		// before returning, so the end time includes the painting.
		RedrawWindow(client, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
		auto end = std::chrono::steady_clock::now();
		// The first steps compile the guest's blocks.
		if(i >= 10)
		{
			times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
			stepTimes.push_back(std::chrono::duration<double, std::milli>(stepped - start).count());
		}
	}
	connection.disconnect();
	// Sorts the caller's vector in place, which puts the minimum first and the maximum last. The
	// median is the element at size / 2, so for 200 values the 101st smallest.
	auto report = [steps](const char* what, std::vector<double>& values)
	{
		std::sort(values.begin(), values.end());
		double total = 0;
		for(double value : values)
		{
			total += value;
		}
		printf("debugger F10, %s (1600x1200, EE view): %d steps, mean %.3f ms, median %.3f ms, min %.3f ms, "
		       "max %.3f ms\n",
		       what, steps, total / values.size(), values[values.size() / 2], values.front(), values.back());
	};
	report("to repainted views", times);
	report("to the machine paused and signalled", stepTimes);
	// The debugger was built on a reference to the machine, so it goes first, while the machine is
	// still whole.
	debugger.reset();
	machine->Destroy();
	return 0;
}
