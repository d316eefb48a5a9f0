#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include "iop/SubSystem.h"
#include "iop/bios/BiosBase.h"
#include "mips/MIPSCpu.h"
#include "iop/SifModuleAdapter.h"
#include "ps2/PS2VM.h"
#include "ps2/ee/SIF.h"
#include "ps2/ee/INTC.h"
#include "ps2/os/PS2OS.h"
#include "g_crc32.h"
#include "g_kernelLoops.h"
#include "g_memoryLoop.h"
#include "g_sifHostCall.h"

#include <unistd.h>

namespace
{
	// A machine run pass by pass on this thread, reset and running.
	std::unique_ptr<CPS2VM> MakeRunningMachine()
	{
		auto machine = std::make_unique<CPS2VM>();
		machine->CreateVM();
		machine->RunPass();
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

	// An IOP kernel with no thread to run, as the real one is after its
	// reset: the PC on its idle stub at 0x120 (ADDIU v0, r0, 0x668;
	// SYSCALL), idle just after it, and back to it from every exception.
	class CIdleIopKernel : public Iop::CBiosBase
	{
	public:
		enum : uint32_t
		{
			IDLE_STUB = 0x120,
		};

		explicit CIdleIopKernel(Iop::CSubSystem& iop)
		    : m_iop(iop)
		{
			const uint32_t stub[] = {0x24020668, 0x0000000C, 0x03E00008, 0};
			memcpy(iop.m_ram + IDLE_STUB, stub, sizeof(stub));
			iop.m_cpu.state.pc = IDLE_STUB;
		}
		void HandleException() override
		{
			m_iop.m_cpu.state.pc = IDLE_STUB;
			m_iop.m_cpu.state.hasException = 0;
		}
		void HandleInterrupt() override {}
		void CountTicks(uint32_t ticks) override
		{
			time += ticks;
		}
		bool IsIdle() override
		{
			return m_iop.m_cpu.state.pc == IDLE_STUB + 8;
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

		uint64_t time = 0;

	private:
		Iop::CSubSystem& m_iop;
	};

	// The same idle machine with an idle IOP kernel attached: each pass also
	// runs the IOP's idle stub, its SYSCALL and the kernel's answer.
	void BM_IdleMachinePassesWithIopSlice(benchmark::State& state)
	{
		auto machine = MakeRunningMachine();
		machine->GetEeContext().state.pc = CPS2OS::BIOS_ADDRESS_IDLETHREAD;
		auto kernel = std::make_shared<CIdleIopKernel>(machine->GetIop());
		machine->GetIop().SetBios(kernel);
		for(int warmUp = 0; warmUp < 10; warmUp++)
		{
			machine->RunPass();
		}
		uint64_t time = kernel->time;
		for(auto _ : state)
		{
			machine->RunPass();
		}
		// Two instructions and 1,000 idle ticks a pass.
		if(machine->GetStatus() != CVirtualMachine::RUNNING ||
		   kernel->time - time != static_cast<uint64_t>(state.iterations()) * 1002)
		{
			state.SkipWithError("the IOP did not idle every pass");
		}
		state.counters["passes/s"] =
		    benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
	}
	BENCHMARK(BM_IdleMachinePassesWithIopSlice)->Unit(benchmark::kMicrosecond);

	// The recompiler benchmark's compute loop (CRC-32 rounds over 4 KiB,
	// then a system call) run from its start inside the machine, pass by
	// pass: EE guest instructions per second of host time, counted from
	// COP0 Count (100 per instruction).
	void BM_ComputeLoopInMachine(benchmark::State& state)
	{
		auto machine = MakeRunningMachine();
		uint8_t* ram = machine->GetRam();
		memcpy(ram + g_crc32_ADDRESS, g_crc32, sizeof(g_crc32));
		MIPSCPUSTATE& ee = machine->GetEeContext().state;
		auto run = [&]()
		{
			ee.pc = g_crc32__start;
			ee.gpr[29].w[0] = 0x01F00000;
			memset(ram + g_crc32_g_result, 0, 4);
			uint64_t instructions = 0;
			uint32_t result = 0;
			unsigned int passes = 0;
			while(result == 0 && machine->GetStatus() == CVirtualMachine::RUNNING)
			{
				uint32_t before = ee.cop0[COP0_COUNT];
				machine->RunPass();
				instructions += (ee.cop0[COP0_COUNT] - before) / CPS2VM::COUNT_PER_INSTRUCTION;
				memcpy(&result, ram + g_crc32_g_result, 4);
				passes++;
			}
			return std::make_pair(instructions, passes);
		};
		run();
		uint64_t instructions = 0;
		uint64_t passes = 0;
		for(auto _ : state)
		{
			auto counts = run();
			instructions += counts.first;
			passes += counts.second;
		}
		if(machine->GetStatus() != CVirtualMachine::RUNNING)
		{
			state.SkipWithError("the machine stopped");
		}
		state.counters["guest instr/s"] =
		    benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
		state.counters["passes/s"] = benchmark::Counter(static_cast<double>(passes), benchmark::Counter::kIsRate);
	}
	BENCHMARK(BM_ComputeLoopInMachine)->Unit(benchmark::kMillisecond);

	// The registers a guest polls while it waits (the interrupt controller's
	// status, a DMA channel's control), read through the EE's I/O dispatch.
	void BM_IoRegisterReads(benchmark::State& state)
	{
		auto machine = MakeRunningMachine();
		const uint32_t addresses[] = {CINTC::INTC_STAT, 0x1000A000, CINTC::INTC_MASK, 0x1000E010};
		uint32_t sum = 0;
		for(auto _ : state)
		{
			for(uint32_t address : addresses)
			{
				sum += machine->IOPortReadHandler(address);
			}
		}
		benchmark::DoNotOptimize(sum);
		state.counters["reads/s"] =
		    benchmark::Counter(static_cast<double>(state.iterations()) * 4, benchmark::Counter::kIsRate);
	}
	BENCHMARK(BM_IoRegisterReads);

	// Loads and stores of every width through the kernel segments, the RAM
	// mirror and the scratchpad, where the EE's address translation is most
	// of the work: EE guest instructions per second, as above.
	void BM_SegmentAccessInMachine(benchmark::State& state)
	{
		const uint32_t rounds = 200000;
		auto machine = MakeRunningMachine();
		uint8_t* ram = machine->GetRam();
		memcpy(ram + g_memoryLoop_ADDRESS, g_memoryLoop, sizeof(g_memoryLoop));
		MIPSCPUSTATE& ee = machine->GetEeContext().state;
		auto run = [&]()
		{
			ee.pc = g_memoryLoop_memoryLoop;
			ee.gpr[8].w[0] = rounds;
			memset(ram + g_memoryLoop_done, 0, 4);
			uint64_t instructions = 0;
			uint32_t done = 0;
			while(done == 0 && machine->GetStatus() == CVirtualMachine::RUNNING)
			{
				uint32_t before = ee.cop0[COP0_COUNT];
				machine->RunPass();
				instructions += (ee.cop0[COP0_COUNT] - before) / CPS2VM::COUNT_PER_INSTRUCTION;
				memcpy(&done, ram + g_memoryLoop_done, 4);
			}
			return instructions;
		};
		run();
		uint64_t instructions = 0;
		for(auto _ : state)
		{
			instructions += run();
		}
		if(machine->GetStatus() != CVirtualMachine::RUNNING)
		{
			state.SkipWithError("the machine stopped");
		}
		state.counters["guest instr/s"] =
		    benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
	}
	BENCHMARK(BM_SegmentAccessInMachine)->Unit(benchmark::kMillisecond);

	// The guest SIF client's RPC calls to a host server, back to back: each
	// round trip is two SIF1 transfers by SifSetDma, the server's run on EE
	// memory, the request end by channel 5 in a later pass and the DMAC
	// handler's semaphore signal. Round trips per host second, and the loop
	// passes each one takes.
	void BM_SifRoundTripsInMachine(benchmark::State& state)
	{
		auto machine = MakeRunningMachine();
		std::filesystem::path path =
		    std::filesystem::temp_directory_path() / ("tarvex_sif_host_call_" + std::to_string(getpid()) + ".elf");
		FILE* file = fopen(path.c_str(), "wb");
		fwrite(g_sifHostCall, 1, g_sifHostCall_SIZE, file);
		fclose(file);
		machine->Pause();
		machine->GetOs().BootFromFile(path.c_str());
		std::filesystem::remove(path);
		CSifModuleAdapter server([](uint32_t, uint32_t* args, uint32_t, uint32_t* ret, uint32_t, uint8_t*)
		                         { ret[0] = args[0] + args[1]; });
		machine->GetSif().RegisterModule(0x80000123, &server);
		machine->Resume();
		uint8_t* ram = machine->GetRam();
		auto trips = [&]()
		{
			uint32_t value = 0;
			memcpy(&value, ram + 0x00180020, 4);
			return value;
		};
		for(int warmUp = 0; warmUp < 200; warmUp++)
		{
			machine->RunPass();
		}
		uint32_t first = trips();
		for(auto _ : state)
		{
			machine->RunPass();
		}
		uint32_t count = trips() - first;
		if(machine->GetStatus() != CVirtualMachine::RUNNING || first == 0 || count == 0)
		{
			state.SkipWithError("the client did not go on calling");
			return;
		}
		state.counters["round trips/s"] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsRate);
		state.counters["passes/trip"] = static_cast<double>(state.iterations()) / count;
	}
	BENCHMARK(BM_SifRoundTripsInMachine)->Unit(benchmark::kMicrosecond);

	// A kernel loop booted from its executable, picked by the word at
	// 0x00180000. A pass ends at each system call, so it serves one call and
	// makes at most one thread switch: the calls are the guest's own count at
	// 0x00180004, the switches the passes after which the current thread (EE
	// RAM 0) is another; the handler's runs are counted at 0x00180004 too.
	void RunKernelLoop(benchmark::State& state, uint32_t loop, unsigned int passesPerIteration = 1)
	{
		auto machine = MakeRunningMachine();
		std::filesystem::path path =
		    std::filesystem::temp_directory_path() / ("tarvex_kernel_loops_" + std::to_string(getpid()) + ".elf");
		FILE* file = fopen(path.c_str(), "wb");
		fwrite(g_kernelLoops, 1, g_kernelLoops_SIZE, file);
		fclose(file);
		machine->Pause();
		machine->GetOs().BootFromFile(path.c_str());
		std::filesystem::remove(path);
		uint8_t* ram = machine->GetRam();
		memcpy(ram + 0x00180000, &loop, 4);
		machine->Resume();
		auto word = [&](uint32_t address)
		{
			uint32_t value = 0;
			memcpy(&value, ram + address, 4);
			return value;
		};
		for(int warmUp = 0; warmUp < 100; warmUp++)
		{
			machine->RunPass();
		}
		uint32_t calls = word(0x00180004);
		uint64_t switches = 0;
		uint32_t thread = word(0);
		for(auto _ : state)
		{
			for(unsigned int pass = 1; pass < passesPerIteration; pass++)
			{
				machine->RunPass();
			}
			machine->RunPass();
			uint32_t current = word(0);
			switches += (current != thread) ? 1 : 0;
			thread = current;
		}
		if(machine->GetStatus() != CVirtualMachine::RUNNING)
		{
			state.SkipWithError("the machine stopped");
		}
		if(loop == 3 || loop == 4)
		{
			state.counters["dispatches/s"] =
			    benchmark::Counter(static_cast<double>(word(0x00180004) - calls), benchmark::Counter::kIsRate);
		}
		else if(loop == 1)
		{
			state.counters["calls/s"] =
			    benchmark::Counter(static_cast<double>(word(0x00180004) - calls), benchmark::Counter::kIsRate);
		}
		else
		{
			state.counters["switches/s"] =
			    benchmark::Counter(static_cast<double>(switches), benchmark::Counter::kIsRate);
		}
	}

	void BM_SystemCalls(benchmark::State& state)
	{
		RunKernelLoop(state, 1);
	}
	BENCHMARK(BM_SystemCalls)->Unit(benchmark::kMicrosecond);

	void BM_ThreadSwitches(benchmark::State& state)
	{
		RunKernelLoop(state, 2);
	}
	BENCHMARK(BM_ThreadSwitches)->Unit(benchmark::kMicrosecond);

	// One vertical-blank start and one end, two passes of the idle thread:
	// with the handler enabled a start runs the interrupt entry, the INTC
	// dispatcher and the handler, so the time per iteration less the one
	// without the handler is the cost of one dispatch.
	void BM_InterruptDispatch(benchmark::State& state)
	{
		RunKernelLoop(state, 3, 2);
	}
	BENCHMARK(BM_InterruptDispatch)->Unit(benchmark::kMicrosecond);

	void BM_VBlankEdgesWithoutHandler(benchmark::State& state)
	{
		RunKernelLoop(state, 4, 2);
	}
	BENCHMARK(BM_VBlankEdgesWithoutHandler)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
	// The machine makes its folders under the documents folder: give it a
	// throw-away one.
	std::filesystem::path folder =
	    std::filesystem::temp_directory_path() / ("tarvex_machine_bench_" + std::to_string(getpid()));
	std::filesystem::create_directories(folder);
	setenv("TARVEX_DOCUMENTS", folder.c_str(), 1);
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	std::error_code error;
	std::filesystem::remove_all(folder, error);
	return 0;
}
