#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <stdexcept>
#include "g_crc32Iop.h"
#include "iop/SubSystem.h"
#include "iop/bios/BiosBase.h"

namespace
{
	// Only what a compute loop asks of a kernel: its one SYSCALL at the
	// end stops the run.
	class CStopKernel : public Iop::CBiosBase
	{
	public:
		void HandleException() override
		{
			stopped = true;
		}
		void HandleInterrupt() override {}
		void CountTicks(uint32_t) override {}
		bool IsIdle() override
		{
			return false;
		}
		void SaveState(Framework::CZipArchiveWriter&) override {}
		void LoadState(Framework::CZipArchiveReader&) override {}
		void SaveDebugTags(Framework::Xml::CNode&) override {}
		void LoadDebugTags(Framework::Xml::CNode&) override {}
		MipsModuleList GetModuleList() override
		{
			return {};
		}
		std::vector<std::string> GetStateMemberNames() const override
		{
			return {};
		}

		bool stopped = false;
	};

	// The recompiler benchmark's CRC-32 loop built for the IOP's processor,
	// run from its start on the IOP in its slices of 500, with the counters
	// and the kernel's accounting after each: IOP guest instructions per
	// second with every block already compiled. The slices' ticks are no
	// count of instructions (a block that has repeated itself often counts
	// as idle), so the instructions of one run are counted once, straight
	// through the block cache.
	void BM_IopComputeLoop(benchmark::State& state)
	{
		auto iop = std::make_unique<Iop::CSubSystem>();
		iop->Reset();
		auto kernel = std::make_shared<CStopKernel>();
		iop->SetBios(kernel);
		memcpy(iop->m_ram + g_crc32Iop_ADDRESS, g_crc32Iop, sizeof(g_crc32Iop));
		MIPSCPUSTATE& cpu = iop->m_cpu.state;
		auto start = [&]()
		{
			cpu.pc = g_crc32Iop__start;
			cpu.gpr[29].w[0] = Iop::CSubSystem::IOP_RAM_SIZE - 0x100;
			cpu.hasException = 0;
			memset(iop->m_ram + g_crc32Iop_g_result, 0, 4);
			kernel->stopped = false;
		};
		auto finish = [&]()
		{
			uint32_t result = 0;
			memcpy(&result, iop->m_ram + g_crc32Iop_g_result, 4);
			if(result == 0)
			{
				throw std::runtime_error("The compute loop gave no result.");
			}
		};
		start();
		uint64_t perRun = 0;
		while(cpu.hasException == 0)
		{
			perRun += Iop::CSubSystem::EXECUTE_QUOTA - iop->m_executor.Execute(Iop::CSubSystem::EXECUTE_QUOTA);
		}
		finish();
		uint64_t runs = 0;
		for(auto _ : state)
		{
			start();
			while(!kernel->stopped)
			{
				iop->ExecuteCpu(false);
			}
			finish();
			runs++;
		}
		state.counters["guest instr/s"] =
		    benchmark::Counter(static_cast<double>(runs * perRun), benchmark::Counter::kIsRate);
		state.counters["blocks"] = static_cast<double>(iop->m_executor.GetBlockCount());
	}
	BENCHMARK(BM_IopComputeLoop)->Unit(benchmark::kMillisecond);
}
