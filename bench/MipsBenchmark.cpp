#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>
#include "g_crc32.h"
#include "g_dispatch.h"
#include "g_floatLoop.h"
#include "mips/COP_FPU.h"
#include "mips/COP_SCU.h"
#include "mips/MA_MIPSIV.h"
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"
#include "mips/MipsExecutor.h"

namespace
{
	// A compute loop built into the benchmark: its image, where it goes and
	// the word it leaves its result in.
	struct PROGRAM
	{
		const uint32_t* words;
		size_t size;
		uint32_t address;
		uint32_t result;
	};

	const PROGRAM g_crc32Program = {g_crc32, sizeof(g_crc32), g_crc32_ADDRESS, g_crc32_g_result};
	const PROGRAM g_floatProgram = {g_floatLoop, sizeof(g_floatLoop), g_floatLoop_ADDRESS, g_floatLoop_g_result};

	// An EE context over 4 MiB of RAM running a compute loop (by default the
	// CRC-32 one), with the EE's system coprocessor and FPU.
	class CComputeMachine
	{
	public:
		enum : uint32_t
		{
			RAM_SIZE = 0x400000,
		};

		explicit CComputeMachine(const PROGRAM& program = g_crc32Program)
		    : cpu(std::make_unique<CMIPSCpu>())
		    , instructionSet(MIPS_REGSIZE_64)
		    , scu(MIPS_REGSIZE_64)
		    , fpu(MIPS_REGSIZE_64)
		    , executor(*cpu)
		    , ram(RAM_SIZE, 0)
		    , m_program(program)
		{
			for(auto map : {CMemoryMap::MAP_READ, CMemoryMap::MAP_WRITE, CMemoryMap::MAP_INSTRUCTION})
			{
				cpu->memoryMap->InsertMemoryRegion(map, 0, RAM_SIZE - 1, ram.data(), 0);
			}
			fpu.SetupInstructionTables();
			cpu->instructionSet = &instructionSet;
			cpu->coprocessors[0] = &scu;
			cpu->coprocessors[1] = &fpu;
			cpu->addressTranslator = &CMIPSCpu::TranslateAddressDefault;
			memcpy(ram.data() + program.address, program.words, program.size);
		}

		// Runs the program from its start; returns the guest instructions run.
		uint64_t Run()
		{
			cpu->ResetState();
			cpu->state.pc = m_program.address;
			cpu->state.gpr[29].w[0] = RAM_SIZE - 0x100;
			uint64_t instructions = 0;
			const int quota = 5000;
			while(cpu->state.hasException == 0)
			{
				instructions += quota - executor.Execute(quota);
			}
			uint32_t result = 0;
			memcpy(&result, ram.data() + m_program.result, 4);
			if(result == 0)
			{
				throw std::runtime_error("The compute loop gave no result.");
			}
			return instructions;
		}

		std::unique_ptr<CMIPSCpu> cpu;
		CMA_MIPSIV instructionSet;
		CCOP_SCU scu;
		CCOP_FPU fpu;
		CMipsExecutor executor;
		std::vector<uint8_t> ram;

	private:
		PROGRAM m_program;
	};

	// Guest instructions per host second with every block already compiled.
	void BM_EeComputeLoop(benchmark::State& state)
	{
		CComputeMachine machine;
		machine.Run();
		uint64_t instructions = 0;
		for(auto _ : state)
		{
			instructions += machine.Run();
		}
		state.counters["guest instr/s"] =
		    benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
		state.counters["blocks"] = static_cast<double>(machine.executor.GetBlockCount());
	}
	BENCHMARK(BM_EeComputeLoop)->Unit(benchmark::kMillisecond);

	// The same with a single-precision loop: FPU loads, stores, arithmetic,
	// compares and a branch-likely on the condition.
	void BM_EeFloatLoop(benchmark::State& state)
	{
		CComputeMachine machine(g_floatProgram);
		machine.Run();
		uint64_t instructions = 0;
		for(auto _ : state)
		{
			instructions += machine.Run();
		}
		state.counters["guest instr/s"] =
		    benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
		state.counters["blocks"] = static_cast<double>(machine.executor.GetBlockCount());
	}
	BENCHMARK(BM_EeFloatLoop)->Unit(benchmark::kMillisecond);

	// The first run of a fresh cache: partitioning and compiling included.
	void BM_EeComputeLoopCold(benchmark::State& state)
	{
		uint64_t instructions = 0;
		double compileShare = 0;
		for(auto _ : state)
		{
			state.PauseTiming();
			auto machine = std::make_unique<CComputeMachine>();
			CComputeMachine warm;
			warm.Run();
			auto warmStart = std::chrono::steady_clock::now();
			warm.Run();
			double warmSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - warmStart).count();
			state.ResumeTiming();
			auto coldStart = std::chrono::steady_clock::now();
			instructions += machine->Run();
			double coldSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - coldStart).count();
			compileShare = (coldSeconds - warmSeconds) / coldSeconds;
		}
		state.counters["guest instr/s"] =
		    benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
		state.counters["compile share"] = compileShare;
	}
	BENCHMARK(BM_EeComputeLoopCold)->Unit(benchmark::kMillisecond)->Iterations(5);

	// Short blocks with little work in them, so that the time goes to the
	// executor's path from one block to the next.
	void RunDispatchLoop(benchmark::State& state, uint32_t entry)
	{
		const uint32_t rounds = 1000000;
		CComputeMachine machine;
		memcpy(machine.ram.data() + g_dispatch_ADDRESS, g_dispatch, sizeof(g_dispatch));
		uint64_t instructions = 0;
		for(auto _ : state)
		{
			machine.cpu->ResetState();
			machine.cpu->state.pc = entry;
			machine.cpu->state.gpr[8].w[0] = rounds;
			while(machine.cpu->state.hasException == 0)
			{
				instructions += 5000 - machine.executor.Execute(5000);
			}
			if(machine.cpu->state.gpr[8].w[0] != 0)
			{
				state.SkipWithError("the loop did not finish");
				break;
			}
		}
		state.counters["guest instr/s"] =
		    benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
		state.counters["loop rounds/s"] =
		    benchmark::Counter(static_cast<double>(state.iterations()) * rounds, benchmark::Counter::kIsRate);
	}

	// A three-instruction block that branches back to itself.
	void BM_BlockRepeat(benchmark::State& state)
	{
		RunDispatchLoop(state, g_dispatch_repeatLoop);
	}
	BENCHMARK(BM_BlockRepeat)->Unit(benchmark::kMillisecond);

	// Two blocks of three and two instructions that follow each other.
	void BM_BlockChain(benchmark::State& state)
	{
		RunDispatchLoop(state, g_dispatch_chainLoop);
	}
	BENCHMARK(BM_BlockChain)->Unit(benchmark::kMillisecond);
}
