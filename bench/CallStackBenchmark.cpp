#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include "RecursionGuest.h"
#include "ui_win32/debugger/CallStack.h"

// The call-stack window's walk after every step and breakpoint: a shallow
// stack and one deeper than the frame cap (1000 calls, 256 frames listed).
namespace
{
	void BM_CallStackWalk(benchmark::State& state)
	{
		// Built once per depth: the analysis prints a line every time.
		static std::map<int64_t, std::unique_ptr<CRecursionGuest>> guests;
		auto& entry = guests[state.range(0)];
		if(!entry)
		{
			entry = std::make_unique<CRecursionGuest>(static_cast<unsigned int>(state.range(0)));
		}
		CRecursionGuest& guest = *entry;
		size_t frames = 0;
		for(auto _ : state)
		{
			auto walk = CCallStack::Walk(guest.cpu);
			frames = walk.size();
			benchmark::DoNotOptimize(walk.data());
		}
		state.counters["frames"] = static_cast<double>(frames);
	}
}

BENCHMARK(BM_CallStackWalk)->Arg(3)->Arg(1000);

BENCHMARK_MAIN();
