/*
 * Runs a small guest program on the emulated IOP and counts how often the current thread changes
 * from one execution slice to the next. The kernel is attached and reset before the program is
 * copied in and its first thread started. A round counter in guest RAM shows whether the threads
 * took turns.
 */
#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include "g_semaphorePingPong.h"
#include "iop/SubSystem.h"
#include "iop/bios/IopBios.h"

namespace
{
	// Two IOP threads passing a semaphore pair: every round is two thread
	// switches through the import trap, the semaphore services and the
	// kernel's reschedule.
	void IopThreadSwitches(benchmark::State& state)
	{
		auto iop = std::make_unique<Iop::CSubSystem>();
		iop->Reset();
		auto bios = std::make_shared<CIopBios>(iop->m_cpu, iop->m_ram);
		iop->SetBios(bios);
		bios->Reset();
		memcpy(iop->m_ram + g_semaphorePingPong_ADDRESS, g_semaphorePingPong, sizeof(g_semaphorePingPong));
		uint32_t pinger = bios->CreateThread(g_semaphorePingPong_pinger, 10, 0x800);
		bios->StartThread(pinger);
		// Lets the kernel pick the new thread before the first id is read for comparison.
		bios->Reschedule();

		uint64_t switches = 0;
		uint32_t current = bios->GetCurrentThreadId();
		for(auto _ : state)
		{
			for(unsigned int slice = 0; slice < 1000; slice++)
			{
				iop->ExecuteCpu(false);
				uint32_t next = bios->GetCurrentThreadId();
				// Starting from id 1, slices that end on 1, 2, 2, 1 add two switches.
				switches += (next != current) ? 1 : 0;
				current = next;
			}
		}
		uint32_t rounds = 0;
		memcpy(&rounds, iop->m_ram + g_semaphorePingPong_rounds, sizeof(rounds));
		if(rounds == 0)
		{
			state.SkipWithError("the threads never took turns");
		}
		state.counters["switches/s"] = benchmark::Counter(static_cast<double>(switches), benchmark::Counter::kIsRate);
		state.counters["rounds"] = static_cast<double>(rounds);
	}
}

BENCHMARK(IopThreadSwitches)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
