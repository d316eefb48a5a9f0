#include <benchmark/benchmark.h>
#include <memory>
#include <vector>
#include "framework/ELF.h"
#include "iop/SubSystem.h"
#include "iop/bios/IopBios.h"
#include "iop/modules/Sysmem.h"
#include "tests/iop/ModuleImageWriter.h"

namespace
{
	// A 64 KiB module with a relocation every other word (HI16/LO16 pairs
	// and R_MIPS_32 words, about what a compiled module carries), whose
	// entry returns at once: the load, the relocation, the thread with its
	// arguments and the start, then the block goes back to sysmem.
	void ModuleLoadAndStart(benchmark::State& state)
	{
		auto iop = std::make_unique<Iop::CSubSystem>();
		iop->Reset();
		auto bios = std::make_shared<CIopBios>(iop->m_cpu, iop->m_ram);
		bios->SetCodeCache(&iop->m_executor);
		iop->SetBios(bios);
		bios->Reset();

		CModuleImageWriter writer;
		writer.words = {0x03E00008, 0};
		const uint32_t size = 0x10000;
		for(uint32_t offset = 8; offset < size; offset += 16)
		{
			writer.words.insert(writer.words.end(), {0x3C040000, 0x24841000, 0x00001000, 0});
			writer.relocations.insert(writer.relocations.end(), {{offset, 5}, {offset + 4, 6}, {offset + 8, 2}});
		}
		writer.gpOffset = 0x7FF0;
		std::vector<uint8_t> image = writer.Build();
		CELF elf(image.data(), static_cast<uint32_t>(image.size()));
		const char args[] = "-v\0x";

		for(auto _ : state)
		{
			bios->LoadModule(elf, "host:bench.irx", args, sizeof(args));
			for(int slice = 0; slice < 10 && bios->GetCurrentThreadId() != CIopBios::INVALID_ID; slice++)
			{
				iop->ExecuteCpu(false);
			}
			bios->GetSysmem()->FreeMemory(bios->GetModuleList().back().begin);
		}
		if(bios->GetCurrentThreadId() != CIopBios::INVALID_ID)
		{
			state.SkipWithError("the module's thread never ended");
		}
		state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
	}
}

BENCHMARK(ModuleLoadAndStart)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
