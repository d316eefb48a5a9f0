#include <benchmark/benchmark.h>
#include "mips/MIPSCpu.h"
#include "ui_win32/debugger/RegViewText.h"

// The register pages' text rebuild, which runs for every page at every
// pause, step and breakpoint.
namespace
{
	void FillState(MIPSCPUSTATE& state, uint32_t seed)
	{
		uint32_t* words = reinterpret_cast<uint32_t*>(&state);
		for(size_t i = 0; i < sizeof(state) / sizeof(uint32_t); i++)
		{
			seed = seed * 1664525 + 1013904223;
			// Keep floats finite and varied: clear the top exponent bit.
			words[i] = seed & 0xBFFFFFFF;
		}
	}

	template <typename Text> void PageText(benchmark::State& run, Text text)
	{
		CMIPSCpu context;
		uint32_t seed = 1;
		size_t bytes = 0;
		for(auto _ : run)
		{
			FillState(context.state, seed++);
			std::string page = text(context.state);
			bytes += page.size();
			benchmark::DoNotOptimize(page.data());
		}
		run.SetBytesProcessed(static_cast<int64_t>(bytes));
	}

	void BM_GeneralText(benchmark::State& run)
	{
		PageText(run, [](const MIPSCPUSTATE& state) { return CRegViewText::GetGeneralText(state); });
	}

	void BM_ScuText(benchmark::State& run)
	{
		PageText(run, [](const MIPSCPUSTATE& state) { return CRegViewText::GetScuText(state); });
	}

	void BM_FpuSingleText(benchmark::State& run)
	{
		PageText(run,
		         [](const MIPSCPUSTATE& state) { return CRegViewText::GetFpuText(state, CRegViewText::FPU_SINGLE); });
	}

	void BM_VuText(benchmark::State& run)
	{
		PageText(run, [](const MIPSCPUSTATE& state) { return CRegViewText::GetVuText(state); });
	}

	// What a machine signal costs in text: all four pages.
	void BM_AllPagesText(benchmark::State& run)
	{
		PageText(run,
		         [](const MIPSCPUSTATE& state)
		         {
			         return CRegViewText::GetGeneralText(state) + CRegViewText::GetScuText(state) +
			                CRegViewText::GetFpuText(state, CRegViewText::FPU_SINGLE) + CRegViewText::GetVuText(state);
		         });
	}
}

BENCHMARK(BM_GeneralText);
BENCHMARK(BM_ScuText);
BENCHMARK(BM_FpuSingleText);
BENCHMARK(BM_VuText);
BENCHMARK(BM_AllPagesText);
