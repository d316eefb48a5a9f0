#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "iop/Dmac.h"
#include "iop/Intc.h"
#include "iop/RootCounters.h"
#include "iop/Spu.h"
#include "iop/Spu2.h"
#include "iop/SpuBase.h"
#include "mips/MA_MIPSIV.h"
#include "mips/MIPSCpu.h"
#include "mips/MipsExecutor.h"

namespace Framework
{
	class CZipArchiveWriter;
	class CZipArchiveReader;
}

namespace Iop
{
	class CBiosBase;

	// The I/O processor: its CPU with its block cache, RAM, scratchpad and
	// sound RAM, and the devices behind its I/O space. It runs no system
	// image: exceptions, interrupts and the idle question go to the kernel
	// the machine attaches after each reset. Heap-allocate it: the CPU
	// context inside must lie on a 16-byte boundary.
	class alignas(16) CSubSystem
	{
	public:
		enum : uint32_t
		{
			IOP_RAM_SIZE = 0x200000,
			IOP_SCRATCH_SIZE = 0x400,
			SPU_RAM_SIZE = 0x200000,

			RAM_MIRRORS = 4,
			SCRATCH_ADDRESS = 0x1F800000,
			IO_BEGIN = 0x1F801000,
			IO_END = 0x1F9FFFFF,
			STATUS_REGISTER = 0x1F801814,
			STATUS_REGISTER_VALUE = 0x14802000,
		};

		enum
		{
			EXECUTE_QUOTA = 500,
			IDLE_BLOCK_REPEATS = 5000,
			// A waiting IOP lets time pass three times as fast.
			IDLE_QUOTA_FACTOR = 2,
		};

		CSubSystem();
		virtual ~CSubSystem();

		CSubSystem(const CSubSystem&) = delete;
		CSubSystem& operator=(const CSubSystem&) = delete;

		// "iop_cpu", "iop_ram", "iop_scratch", then the kernel's.
		virtual void SaveState(Framework::CZipArchiveWriter& archive);
		virtual void LoadState(Framework::CZipArchiveReader& archive);
		// The three, then the kernel's while one is attached.
		std::vector<std::string> GetStateMemberNames() const;

		// Releases the kernel: the machine attaches its own again.
		void Reset();
		void SetBios(const std::shared_ptr<CBiosBase>& bios);
		const std::shared_ptr<CBiosBase>& GetBios() const;

		// One slice of IOP code; returns the ticks it counted. Without a
		// kernel the IOP doesn't run (nothing could serve its exceptions).
		int ExecuteCpu(bool singleStep);

		// Anything not listed reads 0 and ignores writes. The write's result is 0.
		uint32_t ReadIoRegister(uint32_t address);
		uint32_t WriteIoRegister(uint32_t address, uint32_t value);

		// Public, as the machine, the kernel, the modules and the debugger
		// reach them. The three memories are owned.
		uint8_t* m_ram = nullptr;
		uint8_t* m_scratchPad = nullptr;
		uint8_t* m_spuRam = nullptr;
		CIntc m_intc;
		CRootCounters m_counters;
		CDmac m_dmac;
		CSpuBase m_spuCore0;
		CSpuBase m_spuCore1;
		CSpu m_spu;
		CSpu2 m_spu2;
		CMIPSCpu m_cpu;
		CMipsExecutor m_executor;

	private:
		void BuildMemoryMap();

		CMA_MIPSIV m_cpuArch;
		std::shared_ptr<CBiosBase> m_bios;
	};
}
