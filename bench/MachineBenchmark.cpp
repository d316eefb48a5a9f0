#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include "framework/PathUtils.h"
#include "mips/MIPSCpu.h"
#include "ps2/PS2VM.h"
#include "ps2/os/PS2OS.h"
#include "g_crc32.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace
{
	const uint32_t RESULT_ADDRESS = 0x00180000;
	const uint32_t ROUNDS_ADDRESS = 0x00180004;

	std::filesystem::path g_folder;

	// The guest's own buffer and CRC, worked out on the host.
	uint32_t ExpectedCrc()
	{
		uint8_t buffer[4096];
		uint32_t seed = 1;
		for(auto& byte : buffer)
		{
			seed = seed * 1103515245u + 12345u;
			byte = static_cast<uint8_t>(seed >> 16);
		}
		uint32_t crc = 0xFFFFFFFF;
		for(uint8_t byte : buffer)
		{
			crc ^= byte;
			for(int k = 0; k < 8; k++)
			{
				crc = (crc & 1) ? (0xEDB88320u ^ (crc >> 1)) : (crc >> 1);
			}
		}
		return ~crc;
	}

	uint32_t ReadWord(const uint8_t* memory, uint32_t address)
	{
		uint32_t value = 0;
		memcpy(&value, memory + address, sizeof(value));
		return value;
	}

	// A machine run pass by pass on this thread, with the compute loop
	// loaded and running.
	std::unique_ptr<CPS2VM> MakeRunningMachine()
	{
		auto machine = std::make_unique<CPS2VM>();
		machine->CreateVM();
		machine->RunPass();
		auto path = g_folder / "crc32.elf";
		FILE* file = fopen(path.string().c_str(), "wb");
		fwrite(g_crc32, 1, g_crc32_SIZE, file);
		fclose(file);
		machine->GetOs().BootFromFile(Framework::PathToUtf8(path).c_str());
		machine->Resume();
		return machine;
	}

	// The kernel's idle loop: every pass is a vertical-blank edge, a short
	// block and a system call; this measures the loop's own cost.
	void BM_IdleMachinePasses(benchmark::State& state)
	{
		auto machine = MakeRunningMachine();
		machine->GetEeContext().state.pc = CPS2OS::BIOS_ADDRESS_IDLETHREAD;
		for(int warmUp = 0; warmUp < 10; warmUp++)
		{
			machine->RunPass();
		}
		for(auto _ : state)
		{
			machine->RunPass();
		}
		if(machine->GetStatus() != CVirtualMachine::RUNNING)
		{
			state.SkipWithError("the machine stopped");
		}
		state.counters["passes/s"] =
		    benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
	}
	BENCHMARK(BM_IdleMachinePasses)->Unit(benchmark::kMicrosecond);

	// The compute loop inside the machine: EE guest instructions per second
	// of host time, counted from COP0 Count (100 per instruction).
	void BM_ComputeLoopInstructions(benchmark::State& state)
	{
		auto machine = MakeRunningMachine();
		const uint32_t& count = machine->GetEeContext().state.cop0[COP0_COUNT];
		for(int warmUp = 0; warmUp < 100; warmUp++)
		{
			machine->RunPass();
		}
		uint64_t instructions = 0;
		uint32_t roundsBefore = ReadWord(machine->GetRam(), ROUNDS_ADDRESS);
		for(auto _ : state)
		{
			uint32_t before = count;
			machine->RunPass();
			instructions += (count - before) / CPS2VM::COUNT_PER_INSTRUCTION;
		}
		uint32_t rounds = ReadWord(machine->GetRam(), ROUNDS_ADDRESS) - roundsBefore;
		if(machine->GetStatus() != CVirtualMachine::RUNNING)
		{
			state.SkipWithError("the machine stopped");
		}
		else if(ReadWord(machine->GetRam(), RESULT_ADDRESS) != ExpectedCrc())
		{
			state.SkipWithError("the guest's CRC is wrong");
		}
		state.counters["EE instr/s"] =
		    benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
		state.counters["CRC rounds/s"] = benchmark::Counter(static_cast<double>(rounds), benchmark::Counter::kIsRate);
		state.counters["instr/pass"] =
		    static_cast<double>(instructions) / static_cast<double>(std::max<uint64_t>(state.iterations(), 1));
	}
	BENCHMARK(BM_ComputeLoopInstructions)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
	// The machine makes its folders under the documents folder: give it a
	// throw-away one.
	g_folder = std::filesystem::temp_directory_path() / ("tarvex_machine_bench_" + std::to_string(getpid()));
	std::filesystem::create_directories(g_folder);
	setenv("TARVEX_DOCUMENTS", g_folder.c_str(), 1);
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	std::error_code error;
	std::filesystem::remove_all(g_folder, error);
	return 0;
}
