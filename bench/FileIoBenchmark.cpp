/*
 * Boots a guest program in a full virtual machine and times machine passes while it makes file
 * calls, one guest loop per benchmark. RunFileIoLoop does the work: it sets up a temporary folder
 * and the disc, picks the loop through a word in guest RAM, and derives its rates from counters
 * read back from there. The benchmarks differ only in the loop number they pass.
 */
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include "framework/PathUtils.h"
#include "iop/modules/Ioman.h"
#include "ps2/AppConfig.h"
#include "ps2/PS2VM.h"
#include "ps2/PS2VM_Preferences.h"
#include "ps2/os/PS2OS.h"
#include "g_fileIoLoop.h"

#include <unistd.h>

namespace
{
	// The guest's fileio loop (see programs/FileIoLoop.c) in a running
	// machine, "host:" a temporary folder and cdrom0 the read benchmarks'
	// disc. Calls per host second, the loop passes each takes, and the bytes
	// moved per host second.
	void RunFileIoLoop(benchmark::State& state, uint32_t loop)
	{
		std::filesystem::path folder =
		    std::filesystem::temp_directory_path() / ("tarvex_fileio_bench_" + std::to_string(getpid()));
		std::filesystem::create_directories(folder);
		CAppConfig& config = CAppConfig::GetInstance();
		auto machine = std::make_unique<CPS2VM>();
		machine->CreateVM();
		config.FindStringPreference(PREF_PS2_HOST_DIRECTORY)->SetValue(Framework::PathToUtf8(folder).c_str());
		config.FindStringPreference(PREF_PS2_CDROM0_PATH)->SetValue(g_readDisc_PATH);
		machine->Reset();
		machine->RunPass();
		std::filesystem::path path = folder / "loop.elf";
		FILE* file = fopen(path.c_str(), "wb");
		fwrite(g_fileIoLoop, 1, g_fileIoLoop_SIZE, file);
		fclose(file);
		machine->GetOs().BootFromFile(path.c_str());
		uint8_t* ram = machine->GetRam();
		// Stored after the boot, so that loading the program cannot overwrite it, and before
		// Resume, so that the guest sees it from the start.
		memcpy(ram + 0x00180040, &loop, 4);
		machine->Resume();
		auto word = [ram](uint32_t address)
		{
			uint32_t value = 0;
			memcpy(&value, ram + address, 4);
			return value;
		};
		for(int warmUp = 0; warmUp < 200; warmUp++)
		{
			machine->RunPass();
		}
		// Baselines taken after the warm-up keep start-up calls out of the rates.
		uint32_t firstCalls = word(0x00180020);
		uint32_t firstBytes = word(0x00180024);
		for(auto _ : state)
		{
			machine->RunPass();
		}
		uint32_t calls = word(0x00180020) - firstCalls;
		uint32_t bytes = word(0x00180024) - firstBytes;
		// Checked before Pause, which would end the RUNNING state; zero calls also count as
		// failure, which guards the division by calls below.
		bool failed = machine->GetStatus() != CVirtualMachine::RUNNING || calls == 0 ||
		              static_cast<int32_t>(word(0x00180028)) < 0;
		machine->Pause();
		machine->UnmountCdrom0();
		// The configuration is a shared instance, so the disc path would otherwise carry over to
		// the next benchmark.
		config.FindStringPreference(PREF_PS2_CDROM0_PATH)->SetValue("");
		machine.reset();
		std::error_code error;
		std::filesystem::remove_all(folder, error);
		if(failed)
		{
			state.SkipWithError("the loop did not go on calling");
			return;
		}
		state.counters["calls/s"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate);
		// 1000 passes with 250 calls give 4.
		state.counters["passes/call"] = static_cast<double>(state.iterations()) / calls;
		if(loop != 0)
		{
			state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
		}
	}

	void BM_FileIoRoundTrips(benchmark::State& state)
	{
		RunFileIoLoop(state, 0);
	}
	BENCHMARK(BM_FileIoRoundTrips)->Unit(benchmark::kMicrosecond);

	void BM_FileIoHostWrites(benchmark::State& state)
	{
		RunFileIoLoop(state, 1);
	}
	BENCHMARK(BM_FileIoHostWrites)->Unit(benchmark::kMicrosecond);

	void BM_FileIoCdrom0Reads(benchmark::State& state)
	{
		RunFileIoLoop(state, 2);
	}
	BENCHMARK(BM_FileIoCdrom0Reads)->Unit(benchmark::kMicrosecond);
}
