#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <vector>
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"
#include "ui_win32/debugger/DisAsmCallers.h"

// The disassembly's "Find Callers": every word of the 32 MB EE RAM read
// through the instruction map and tested for a J or JAL to the selection.
static void BM_FindCallers(benchmark::State& state)
{
	const uint32_t size = DISASM_CALLERS_SCAN_END;
	std::vector<uint8_t> ram(size);
	// Code-like words: mostly ALU and memory operations, a call every 64
	// words, a call to the target every 64 KB.
	uint32_t seed = 12345;
	for(uint32_t address = 0; address < size; address += 4)
	{
		seed = seed * 1103515245 + 12345;
		uint32_t word = seed & 0x03FFFFFF;
		word |= ((address & 0xFF) == 0) ? 0x0C000000 : 0x24000000;
		if((address & 0xFFFF) == 0)
		{
			word = 0x0C040000;
		}
		memcpy(ram.data() + address, &word, 4);
	}
	auto cpu = std::make_unique<CMIPSCpu>();
	cpu->memoryMap->InsertMemoryRegion(CMemoryMap::MAP_INSTRUCTION, 0, size - 1, ram.data(), 0);
	size_t found = 0;
	for(auto _ : state)
	{
		const std::vector<uint32_t> callers = FindDisAsmCallers(*cpu->memoryMap, 0x00100000);
		found = callers.size();
		benchmark::DoNotOptimize(found);
	}
	state.counters["callers"] = static_cast<double>(found);
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}
BENCHMARK(BM_FindCallers)->Unit(benchmark::kMillisecond);
