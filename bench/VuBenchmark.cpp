#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"
#include "ps2/vu/MA_VU.h"
#include "ps2/vu/VuExecutor.h"

namespace
{
	const uint32_t LOWER_NOP = 0x8000033C;
	const uint32_t UPPER_NOP = 0x000002FF;
	const uint32_t E_BIT = 0x40000000;
	const uint32_t MEMORY_SIZE = 0x4000;
	const uint32_t VERTICES = 256;
	const uint32_t INPUT = 0x10;   // quadword of the first vertex
	const uint32_t OUTPUT = 0x200; // quadword of the first result

	uint32_t Upper(uint32_t operation, uint32_t dest, uint32_t ft, uint32_t fs, uint32_t fd)
	{
		return (dest << 21) | (ft << 16) | (fs << 11) | (fd << 6) | operation;
	}
	uint32_t UpperVx(uint32_t index, uint32_t table, uint32_t dest, uint32_t ft, uint32_t fs)
	{
		return (dest << 21) | (ft << 16) | (fs << 11) | (index << 6) | 0x3C | table;
	}
	uint32_t Lower(uint32_t operation, uint32_t dest, uint32_t ft, uint32_t fs, int32_t imm11)
	{
		return (operation << 25) | (dest << 21) | (ft << 16) | (fs << 11) | (static_cast<uint32_t>(imm11) & 0x7FF);
	}
	uint32_t LowerVx(uint32_t index, uint32_t table, uint32_t dest, uint32_t ft, uint32_t fs)
	{
		return 0x80000000 | (dest << 21) | (ft << 16) | (fs << 11) | (index << 6) | 0x3C | table;
	}

	// The vertex transform of a VU1 renderer: each vertex times a 4x4
	// matrix (MULA/MADDA by rows), the perspective divide (DIV, MULq), the
	// conversion to 12.4 fixed point and the store, counted down by IBNE.
	std::vector<std::pair<uint32_t, uint32_t>> TransformProgram()
	{
		std::vector<std::pair<uint32_t, uint32_t>> pairs;
		for(uint32_t row = 0; row < 4; row++)
		{
			pairs.push_back({Lower(0x00, 0xF, 20 + row, 0, static_cast<int32_t>(row)), UPPER_NOP}); // LQ VF20+r, r(VI0)
		}
		pairs.push_back({Lower(0x08, 0, 1, 0, INPUT), UPPER_NOP});    // IADDIU VI1, VI0, INPUT
		pairs.push_back({Lower(0x08, 0, 2, 0, OUTPUT), UPPER_NOP});   // IADDIU VI2, VI0, OUTPUT
		pairs.push_back({Lower(0x08, 0, 3, 0, VERTICES), UPPER_NOP}); // IADDIU VI3, VI0, VERTICES
		uint32_t loop = static_cast<uint32_t>(pairs.size()) * 8;
		pairs.push_back({Lower(0x00, 0xF, 5, 1, 0), UPPER_NOP});                  // LQ VF5, 0(VI1)
		pairs.push_back({LOWER_NOP, UpperVx(0x06, 0, 0xF, 5, 20)});               // MULAx ACC, VF20, VF5x
		pairs.push_back({LOWER_NOP, UpperVx(0x02, 1, 0xF, 5, 21)});               // MADDAy ACC, VF21, VF5y
		pairs.push_back({LOWER_NOP, UpperVx(0x02, 2, 0xF, 5, 22)});               // MADDAz ACC, VF22, VF5z
		pairs.push_back({LOWER_NOP, Upper(0x0B, 0xF, 5, 23, 6)});                 // MADDw VF6, VF23, VF5w
		pairs.push_back({LowerVx(0x0E, 0, 0xF, 6, 0), UPPER_NOP});                // DIV Q, VF0w, VF6w
		pairs.push_back({Lower(0x08, 0, 1, 1, 1), Upper(0x1C, 0xE, 0, 6, 7)});    // IADDIU VI1 / MULq.xyz VF7
		pairs.push_back({0x80000000 | (3 << 16) | (3 << 11) | (0x1F << 6) | 0x32, // IADDI VI3, VI3, -1
		                 UpperVx(0x05, 1, 0xF, 8, 7)});                           // FTOI4 VF8, VF7
		pairs.push_back({Lower(0x01, 0xF, 2, 8, 0), UPPER_NOP});                  // SQ VF8, 0(VI2)
		uint32_t branch = static_cast<uint32_t>(pairs.size()) * 8;
		pairs.push_back({Lower(0x29, 0, 0, 3, (static_cast<int32_t>(loop) - static_cast<int32_t>(branch) - 8) / 8),
		                 UPPER_NOP});                          // IBNE VI3, VI0, loop
		pairs.push_back({Lower(0x08, 0, 2, 2, 1), UPPER_NOP}); // IADDIU VI2, VI2, 1 (delay pair)
		pairs.push_back({LOWER_NOP, E_BIT | UPPER_NOP});
		pairs.push_back({LOWER_NOP, UPPER_NOP});
		return pairs;
	}

	const uint32_t SETUP_PAIRS = 7;
	const uint32_t LOOP_PAIRS = 11;
	const uint32_t END_PAIRS = 2;
	const uint32_t PAIRS_PER_RUN = SETUP_PAIRS + LOOP_PAIRS * VERTICES + END_PAIRS;

	class CVu1Machine
	{
	public:
		class CExecutor : public CVuExecutor
		{
		public:
			using CVuExecutor::CVuExecutor;
			using CVuExecutor::PartitionFunction;
		};

		CVu1Machine()
		    : micro(MEMORY_SIZE)
		    , data(MEMORY_SIZE)
		    , cpu(std::make_unique<CMIPSCpu>())
		    , instructionSet(1)
		    , executor(*cpu)
		{
			CMemoryMap& map = *cpu->memoryMap;
			map.InsertMemoryRegion(CMemoryMap::MAP_INSTRUCTION, 0, MEMORY_SIZE - 1, micro.data(), 0);
			map.InsertMemoryRegion(CMemoryMap::MAP_READ, 0, MEMORY_SIZE - 1, data.data(), 0);
			map.InsertMemoryRegion(CMemoryMap::MAP_WRITE, 0, MEMORY_SIZE - 1, data.data(), 0);
			cpu->instructionSet = &instructionSet;
			cpu->ResetState();
			auto program = TransformProgram();
			programPairs = static_cast<uint32_t>(program.size());
			for(uint32_t pair = 0; pair < programPairs; pair++)
			{
				memcpy(micro.data() + 8 * pair, &program[pair].first, 4);
				memcpy(micro.data() + 8 * pair + 4, &program[pair].second, 4);
			}
			// A projection-like matrix and vertices around the origin.
			const float matrix[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 1, 320, 224, 0, 4};
			memcpy(data.data(), matrix, sizeof(matrix));
			for(uint32_t vertex = 0; vertex < VERTICES; vertex++)
			{
				const float position[4] = {static_cast<float>(vertex % 16) - 8, static_cast<float>(vertex / 16) - 8,
				                           static_cast<float>(vertex % 7), 1.0f};
				memcpy(data.data() + 16 * (INPUT + vertex), position, sizeof(position));
			}
		}

		void Run()
		{
			cpu->state.pc = 0;
			cpu->state.hasException = 0;
			executor.Execute(1 << 30);
			if(cpu->state.hasException == 0 || cpu->state.vi[3] != 0)
			{
				throw std::runtime_error("The transform did not finish.");
			}
		}

		std::vector<uint8_t> micro;
		std::vector<uint8_t> data;
		std::unique_ptr<CMIPSCpu> cpu;
		CMA_VU instructionSet;
		CExecutor executor;
		uint32_t programPairs = 0;
	};

	void SetCounters(benchmark::State& state, uint64_t pairs)
	{
		state.counters["pairs/s"] = benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kIsRate);
		state.counters["vertices/s"] =
		    benchmark::Counter(static_cast<double>(state.iterations()) * VERTICES, benchmark::Counter::kIsRate);
	}
}

// The program's blocks compiled once, then run again and again.
static void BM_Vu1TransformWarm(benchmark::State& state)
{
	CVu1Machine machine;
	machine.Run();
	for(auto _ : state)
	{
		machine.Run();
	}
	SetCounters(state, static_cast<uint64_t>(state.iterations()) * PAIRS_PER_RUN);
}
BENCHMARK(BM_Vu1TransformWarm);

// Every run partitions and compiles the program first, as after an MPG that
// changed micro memory.
static void BM_Vu1TransformCold(benchmark::State& state)
{
	CVu1Machine machine;
	for(auto _ : state)
	{
		machine.executor.Clear();
		machine.Run();
	}
	SetCounters(state, static_cast<uint64_t>(state.iterations()) * PAIRS_PER_RUN);
}
BENCHMARK(BM_Vu1TransformCold);

// Partitioning and compiling the whole program, nothing run: the time per
// compiled pair is the inverse counter.
static void BM_Vu1CompilePerPair(benchmark::State& state)
{
	CVu1Machine machine;
	for(auto _ : state)
	{
		machine.executor.Clear();
		machine.executor.PartitionFunction(0);
		for(uint32_t address = 0; address < machine.programPairs * 8; address += 8)
		{
			if(CBasicBlock* block = machine.executor.FindBlockStartingAt(address))
			{
				block->Compile();
			}
		}
	}
	state.counters["time/pair"] = benchmark::Counter(static_cast<double>(state.iterations()) * machine.programPairs,
	                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Vu1CompilePerPair);

BENCHMARK_MAIN();
