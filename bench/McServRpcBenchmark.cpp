#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include "framework/PathUtils.h"
#include "ps2/AppConfig.h"
#include "ps2/PS2VM.h"
#include "ps2/PS2VM_Preferences.h"
#include "ps2/os/PS2OS.h"
#include "g_mcServLoop.h"

#include <unistd.h>

namespace
{
	// The guest's mcserv loop (see programs/McServLoop.c) in a running
	// machine, card 0 a temporary folder: each transfer a call through the
	// SIF, its request block by EE DMA and its answer by channel 5, as a
	// game's card library makes them. Bytes moved per second of wall time,
	// calls per second and the loop passes each takes.
	void RunMcServLoop(benchmark::State& state, uint32_t loop)
	{
		std::filesystem::path folder =
		    std::filesystem::temp_directory_path() / ("tarvex_mcserv_rpc_bench_" + std::to_string(getpid()));
		std::filesystem::create_directories(folder / "mc0");
		CAppConfig& config = CAppConfig::GetInstance();
		auto machine = std::make_unique<CPS2VM>();
		machine->CreateVM();
		auto card = config.FindStringPreference(PREF_PS2_MC0_DIRECTORY);
		std::string savedCard = card->GetValue();
		card->SetValue(Framework::PathToUtf8(folder / "mc0").c_str());
		machine->Reset();
		machine->RunPass();
		std::filesystem::path path = folder / "loop.elf";
		FILE* file = fopen(path.c_str(), "wb");
		fwrite(g_mcServLoop, 1, g_mcServLoop_SIZE, file);
		fclose(file);
		machine->GetOs().BootFromFile(path.c_str());
		uint8_t* ram = machine->GetRam();
		auto size = static_cast<uint32_t>(state.range(0));
		memcpy(ram + 0x00180040, &loop, 4);
		memcpy(ram + 0x00180044, &size, 4);
		machine->Resume();
		auto word = [ram](uint32_t address)
		{
			uint32_t value = 0;
			memcpy(&value, ram + address, 4);
			return value;
		};
		// The read loop writes its MiB first.
		for(int warmUp = 0; warmUp < 2000 && word(0x00180020) < 16; warmUp++)
		{
			machine->RunPass();
		}
		uint32_t firstCalls = word(0x00180020);
		uint32_t firstBytes = word(0x00180024);
		// One transfer answered per iteration, however many passes it takes.
		unsigned int passes = 0;
		for(auto _ : state)
		{
			uint32_t target = word(0x00180020) + 1;
			for(int pass = 0; pass < 10000 && word(0x00180020) < target; pass++, passes++)
			{
				machine->RunPass();
			}
		}
		uint32_t calls = word(0x00180020) - firstCalls;
		uint32_t bytes = word(0x00180024) - firstBytes;
		bool failed = machine->GetStatus() != CVirtualMachine::RUNNING || calls < state.iterations() ||
		              static_cast<int32_t>(word(0x00180028)) <= 0;
		machine->Pause();
		machine.reset();
		card->SetValue(savedCard.c_str());
		std::error_code error;
		std::filesystem::remove_all(folder, error);
		if(failed)
		{
			state.SkipWithError("the loop did not go on calling");
			return;
		}
		state.counters["MB"] = benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
		state.counters["calls/s"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate);
		state.counters["passes/call"] = static_cast<double>(passes) / calls;
	}

	void BM_McServRpcWrite(benchmark::State& state)
	{
		RunMcServLoop(state, 0);
	}
	BENCHMARK(BM_McServRpcWrite)->Arg(8192)->Arg(65536)->Unit(benchmark::kMicrosecond)->UseRealTime();

	void BM_McServRpcRead(benchmark::State& state)
	{
		RunMcServLoop(state, 1);
	}
	BENCHMARK(BM_McServRpcRead)->Arg(8192)->Arg(65536)->Unit(benchmark::kMicrosecond)->UseRealTime();
}
