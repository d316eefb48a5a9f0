#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "mips/MIPSCpu.h"
#include "ps2/ee/DMAC.h"
#include "ps2/ipu/IPU.h"
#include "tests/ps2/ipu/MpegStreamDriver.h"

using TestSupport::CMpegStreamDriver;

namespace
{
	// ffmpeg's 640x448 intra frame from the tests' build-time streams: 1,120
	// macroblocks, a full-motion video frame's worth.
	std::unique_ptr<CMpegStreamDriver> MakeFrameDriver(benchmark::State& state)
	{
#ifdef TARVEX_HAVE_FFMPEG
		std::string path = std::string(TARVEX_IPU_STREAMS) + "/mpeg2_frame.mpg";
		return std::make_unique<CMpegStreamDriver>(CMpegStreamDriver::ReadFile(path));
#else
		state.SkipWithError("ffmpeg was not found when the build was configured");
		return nullptr;
#endif
	}

	// VDEC, FDEC and BDEC per macroblock; one iteration is one frame.
	void BM_BdecFrame(benchmark::State& state)
	{
		auto driver = MakeFrameDriver(state);
		if(!driver)
		{
			return;
		}
		uint32_t macroblocks = driver->GetPicture().MacroblockCount();
		for(auto _ : state)
		{
			benchmark::DoNotOptimize(driver->DecodeBlocks());
		}
		state.SetItemsProcessed(state.iterations() * macroblocks);
		state.counters["macroblocks"] = macroblocks;
	}
	BENCHMARK(BM_BdecFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

	// IDEC with its colour conversion, a slice per command.
	void BM_IdecFrame(benchmark::State& state)
	{
		auto driver = MakeFrameDriver(state);
		if(!driver)
		{
			return;
		}
		uint32_t macroblocks = driver->GetPicture().MacroblockCount();
		for(auto _ : state)
		{
			benchmark::DoNotOptimize(driver->DecodeIntra());
		}
		state.SetItemsProcessed(state.iterations() * macroblocks);
		state.counters["macroblocks"] = macroblocks;
	}
	BENCHMARK(BM_IdecFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

	// Channel 4 feeding the input FIFO while one CSC command takes the
	// data as fast as it converts them: bytes through the channel per second.
	void BM_Channel4Feed(benchmark::State& state)
	{
		const uint32_t macroblocks = 1024;
		const uint32_t quadwords = macroblocks * 24;
		std::vector<uint8_t> ram(CDMAC::EE_RAM_SIZE, 0x80);
		std::vector<uint8_t> spr(CDMAC::SPR_SIZE, 0);
		auto ee = std::make_unique<CMIPSCpu>();
		CDMAC dmac(ram.data(), spr.data(), *ee);
		CIPU ipu;
		dmac.GetChannel(4).receiver = [&](uint32_t address, uint32_t count, uint32_t, bool tag)
		{ return ipu.ReceiveDma(address, count, tag, ram.data()); };
		ipu.SetOutputSink([](const void*, uint32_t count) { return count; });
		for(auto _ : state)
		{
			dmac.SetRegister(0x1000B410, 0x00100000);
			dmac.SetRegister(0x1000B420, quadwords);
			ipu.SetRegister(CIPU::IPU_CMD, (CIPU::CMD_CSC << 28) | macroblocks);
			dmac.SetRegister(0x1000B400, 0x100);
			while(dmac.GetRegister(0x1000B400) & 0x100)
			{
				dmac.GetChannel(4).Execute();
				std::this_thread::yield();
			}
			while(ipu.IsBusy())
			{
				std::this_thread::yield();
			}
		}
		state.SetBytesProcessed(state.iterations() * quadwords * 16);
	}
	BENCHMARK(BM_Channel4Feed)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK_MAIN();
