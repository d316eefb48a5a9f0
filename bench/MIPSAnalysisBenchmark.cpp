#include <benchmark/benchmark.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>
#include "mips/MIPSAnalysis.h"
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"

// The subroutine analysis that runs after every executable load.
namespace
{
	const uint32_t FRAMES_ADDRESS = 0x00100000;
	const uint32_t ADDIU_SP_SP_MINUS_16 = 0x27BDFFF0;

	// The analysis prints its count on every call: keep it out of the report.
	class CQuietStdout
	{
	public:
		CQuietStdout()
		{
			fflush(stdout);
			m_saved = dup(STDOUT_FILENO);
			FILE* null = fopen("/dev/null", "w");
			dup2(fileno(null), STDOUT_FILENO);
			fclose(null);
		}

		~CQuietStdout()
		{
			fflush(stdout);
			dup2(m_saved, STDOUT_FILENO);
			close(m_saved);
		}

	private:
		int m_saved = -1;
	};

	// Analyses the image as a program loaded at the address.
	void AnalyseProgram(benchmark::State& state, uint32_t address, std::vector<uint8_t>& image)
	{
		CMIPSCpu cpu;
		uint32_t end = address + static_cast<uint32_t>(image.size());
		cpu.memoryMap->InsertMemoryRegion(CMemoryMap::MAP_INSTRUCTION, address, end - 1, image.data(), 0);
		{
			CQuietStdout quiet;
			for(auto _ : state)
			{
				cpu.analysis->Clear();
				cpu.analysis->Analyse(address, end);
			}
		}
		// Subroutines never overlap: count them by their starts.
		size_t found = 0;
		for(uint32_t word = address; word < end; word += 4)
		{
			const MIPSSUBROUTINE* subroutine = cpu.analysis->FindSubroutine(word);
			found += (subroutine != nullptr && subroutine->start == word) ? 1 : 0;
		}
		state.counters["subroutines"] = static_cast<double>(found);
		state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.size()));
	}

	// Stack adjustments without a single return: every word starts a frame
	// whose release is never found.
	void BM_AnalyseFramesWithoutReturn(benchmark::State& state)
	{
		std::vector<uint8_t> image(static_cast<size_t>(state.range(0)));
		for(size_t offset = 0; offset < image.size(); offset += 4)
		{
			memcpy(image.data() + offset, &ADDIU_SP_SP_MINUS_16, 4);
		}
		AnalyseProgram(state, FRAMES_ADDRESS, image);
	}
	BENCHMARK(BM_AnalyseFramesWithoutReturn)->Arg(256 << 10)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

	// A compiled program of a few MiB (bench/programs/LargeProgram.c).
	void BM_AnalyseLargeProgram(benchmark::State& state)
	{
		std::ifstream file(g_largeProgram_IMAGE, std::ios::binary);
		std::vector<uint8_t> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
		if(image.empty())
		{
			state.SkipWithError("The large program's image could not be read.");
			return;
		}
		image.resize((image.size() + 3) & ~size_t(3));
		AnalyseProgram(state, g_largeProgram_ADDRESS, image);
	}
	BENCHMARK(BM_AnalyseLargeProgram)->Unit(benchmark::kMillisecond);
}
