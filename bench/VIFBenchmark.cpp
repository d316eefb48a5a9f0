/*
 * Measures how fast VIF1 unpacks data from EE RAM in two formats. One 512 KiB packet is built
 * before timing starts and the same packet is received in each pass. The byte rate counts the
 * whole stream, command words and padding included.
 */
#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <vector>
#include "mips/MIPSCpu.h"
#include "ps2/Ps2Const.h"
#include "ps2/ee/GIF.h"
#include "ps2/ee/VIF.h"

namespace
{
	enum : uint32_t
	{
		PACKET_ADDRESS = 0x100000,
		// About what one DMA tag moves at most (0xFFFF quadwords).
		STREAM_QUADWORDS = 0x8000,
	};

	// VIF1 with its memories, fed whole blocks of one UNPACK format (NUM
	// 256, CL = WL = 1) from EE RAM.
	void Unpack(benchmark::State& state, uint32_t format, uint32_t elementBytes)
	{
		// The trailing () zeroes each memory. They are declared before the GIF and VIF that get
		// their raw pointers, so they are destroyed after them.
		std::unique_ptr<uint8_t[]> ram(new uint8_t[PS2::EE_RAM_SIZE]());
		std::unique_ptr<uint8_t[]> spr(new uint8_t[PS2::EE_SPR_SIZE]());
		std::unique_ptr<uint8_t[]> vuMem0(new uint8_t[PS2::VUMEM0_SIZE]());
		std::unique_ptr<uint8_t[]> microMem0(new uint8_t[PS2::MICROMEM0_SIZE]());
		std::unique_ptr<uint8_t[]> vuMem1(new uint8_t[PS2::VUMEM1_SIZE]());
		std::unique_ptr<uint8_t[]> microMem1(new uint8_t[PS2::MICROMEM1_SIZE]());
		auto vu0 = std::make_unique<CMIPSCpu>();
		auto vu1 = std::make_unique<CMIPSCpu>();
		CGIF gif([]() { return nullptr; }, ram.get(), PS2::EE_RAM_SIZE, spr.get(), PS2::EE_SPR_SIZE);
		CVIF vif(gif, ram.get(), spr.get(), {microMem0.get(), vuMem0.get(), vu0.get()},
		         {microMem1.get(), vuMem1.get(), vu1.get()});

		const uint32_t streamBytes = STREAM_QUADWORDS * 16;
		std::vector<uint32_t> words = {0x01000101};
		// One command word plus the data rounded up to whole words: 1 + 4096 / 4 = 1025 for
		// 16-byte elements, 1 + 1536 / 4 = 385 for 6-byte ones.
		const uint32_t commandWords = 1 + (256 * elementBytes + 3) / 4;
		uint32_t seed = 1;
		while((words.size() + commandWords) * 4 <= streamBytes)
		{
			// The NUM bits (16 to 23) stay zero, which means 256. The word count supplies the
			// address, so blocks start at shifting quadwords: with 1025-word blocks at 1, then 2,
			// then 3.
			words.push_back(((0x60 | format) << 24) | (static_cast<uint32_t>(words.size()) & 0x3FF));
			for(uint32_t i = 1; i < commandWords; i++)
			{
				seed = seed * 1103515245 + 12345;
				words.push_back(seed);
			}
		}
		// Only whole blocks fit, so the tail is filled with zero words, which VIF reads as NOPs.
		words.resize(streamBytes / 4, 0);
		memcpy(ram.get() + PACKET_ADDRESS, words.data(), streamBytes);

		for(auto _ : state)
		{
			benchmark::DoNotOptimize(vif.ReceiveVif1(PACKET_ADDRESS, STREAM_QUADWORDS, 0, false));
		}
		benchmark::DoNotOptimize(vuMem1[0]);
		state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * streamBytes);
	}

	void BM_Vif1UnpackV4_32(benchmark::State& state)
	{
		Unpack(state, 0xC, 16);
	}

	void BM_Vif1UnpackV3_16(benchmark::State& state)
	{
		Unpack(state, 0x9, 6);
	}
}

BENCHMARK(BM_Vif1UnpackV4_32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Vif1UnpackV3_16)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
