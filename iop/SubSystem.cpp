/*
 * Builds the I/O processor from its CPU, memories and devices, and runs it in slices. Guest loads
 * and stores reach RAM and scratchpad directly through the memory map, while I/O addresses go to
 * ReadIoRegister and WriteIoRegister, which pick the device by range. ExecuteCpu runs code, then
 * feeds the elapsed ticks to the counters and the kernel; lines raised by devices are noticed at
 * the start of a later slice. A kernel must be attached with SetBios after construction and after
 * each Reset before anything runs.
 */
#include "iop/SubSystem.h"
#include <cstring>
#include "framework/ZipArchiveReader.h"
#include "framework/ZipArchiveWriter.h"
#include "framework/state/MemoryStateFile.h"
#include "iop/bios/BiosBase.h"
#include "mips/BasicBlock.h"
#include "mips/MemoryMap.h"

using namespace Iop;

namespace
{
	// These names identify the members in a saved state, so renaming one makes LoadState look for
	// a member that older states don't have.
	const char* const STATE_CPU = "iop_cpu";
	const char* const STATE_RAM = "iop_ram";
	const char* const STATE_SCRATCH = "iop_scratch";

	// The map keys rise with the addresses, as the lookup needs.
	enum MAP_KEY : uint8_t
	{
		KEY_RAM = 0,
		// The RAM mirrors take keys 0 to 3, leaving 4 for the scratchpad and 5 for I/O.
		KEY_SCRATCH = CSubSystem::RAM_MIRRORS,
		KEY_IO = CSubSystem::RAM_MIRRORS + 1,
	};

	static_assert(sizeof(MIPSCPUSTATE) == 1664, "\"iop_cpu\" stores the register block byte for byte.");
	static_assert(uint32_t(CSubSystem::IOP_RAM_SIZE) == uint32_t(CDmac::RAM_SIZE),
	              "the DMA controller reads the whole IOP RAM");
	static_assert(uint32_t(CSubSystem::SPU_RAM_SIZE) == uint32_t(CSpuBase::RAM_SIZE),
	              "both sound cores share the whole sound RAM");

	uint8_t* AllocateMemory(uint32_t size)
	{
		// The trailing parentheses zero the block. It must be released with delete[], as the
		// destructor does.
		return new uint8_t[size]();
	}

	// Reads a member into its memory; what is left over is still read, so
	// that the archive checks the member's size and CRC.
	void ReadMember(Framework::CZipArchiveReader& archive, const char* name, void* memory, uint32_t size)
	{
		auto stream = archive.OpenMember(name);
		stream->Read(memory, size);
		uint8_t rest[0x1000];
		while(stream->Read(rest, sizeof(rest)) != 0)
		{
		}
	}
}

// Members are built in the order the header declares them, not the order of this list. The
// memories and m_intc must stay declared before the devices that receive them, and m_cpu before
// m_executor.
CSubSystem::CSubSystem()
    : m_ram(AllocateMemory(IOP_RAM_SIZE))
    , m_scratchPad(AllocateMemory(IOP_SCRATCH_SIZE))
    , m_spuRam(AllocateMemory(SPU_RAM_SIZE))
    , m_counters(m_intc)
    , m_dmac(m_ram, m_intc)
    , m_spuCore0(m_spuRam)
    , m_spuCore1(m_spuRam)
    , m_spu(m_spuCore0)
    , m_spu2(m_spuCore0, m_spuCore1)
    , m_executor(m_cpu)
    , m_cpuArch(MIPS_REGSIZE_32)
{
	// 32-bit registers also turn on the module-call trap the kernel serves.
	m_cpu.instructionSet = &m_cpuArch;
	m_cpu.addressTranslator = &CMIPSCpu::TranslateAddressDefault;
	m_cpu.addressTranslation = &CMIPSCpu::DEFAULT_TRANSLATION;
	BuildMemoryMap();

	// The receivers capture this, so they are valid only while the object stays at its address;
	// copying is deleted.
	m_dmac.SetReceiver(CDmac::CHANNEL_SPU0, [this](const uint8_t* data, uint32_t size, uint32_t count)
	                   { return m_spuCore0.ReceiveDma(data, size, count); });
	m_dmac.SetReceiver(CDmac::CHANNEL_SPU1, [this](const uint8_t* data, uint32_t size, uint32_t count)
	                   { return m_spuCore1.ReceiveDma(data, size, count); });
}

CSubSystem::~CSubSystem()
{
	// The kernel and the blocks go before the memories they point into.
	m_bios.reset();
	m_executor.Clear();
	delete[] m_spuRam;
	delete[] m_scratchPad;
	delete[] m_ram;
}

void CSubSystem::BuildMemoryMap()
{
	CMemoryMap& map = *m_cpu.memoryMap;
	for(uint8_t mirror = 0; mirror < RAM_MIRRORS; mirror++)
	{
		// Each 2 MB mirror maps the same host memory: mirror 1 covers 0x200000-0x3FFFFF, and
		// together they fill 0-0x7FFFFF. A store through one is seen through the others.
		uint32_t start = mirror * IOP_RAM_SIZE;
		uint32_t end = start + IOP_RAM_SIZE - 1;
		for(auto type : {CMemoryMap::MAP_READ, CMemoryMap::MAP_WRITE, CMemoryMap::MAP_INSTRUCTION})
		{
			map.InsertMemoryRegion(type, start, end, m_ram, KEY_RAM + mirror);
		}
	}
	uint32_t scratchEnd = SCRATCH_ADDRESS + IOP_SCRATCH_SIZE - 1;
	// The scratchpad gets read and write regions but no instruction region, unlike RAM.
	map.InsertMemoryRegion(CMemoryMap::MAP_READ, SCRATCH_ADDRESS, scratchEnd, m_scratchPad, KEY_SCRATCH);
	map.InsertMemoryRegion(CMemoryMap::MAP_WRITE, SCRATCH_ADDRESS, scratchEnd, m_scratchPad, KEY_SCRATCH);
	map.InsertHandlerRegion(
	    CMemoryMap::MAP_READ, IO_BEGIN, IO_END, [this](uint32_t address, uint32_t) { return ReadIoRegister(address); },
	    KEY_IO);
	map.InsertHandlerRegion(
	    CMemoryMap::MAP_WRITE, IO_BEGIN, IO_END,
	    [this](uint32_t address, uint32_t value) { return WriteIoRegister(address, value); }, KEY_IO);
}

void CSubSystem::SetBios(const std::shared_ptr<CBiosBase>& bios)
{
	m_bios = bios;
}

const std::shared_ptr<CBiosBase>& CSubSystem::GetBios() const
{
	return m_bios;
}

void CSubSystem::Reset()
{
	memset(m_ram, 0, IOP_RAM_SIZE);
	memset(m_scratchPad, 0, IOP_SCRATCH_SIZE);
	memset(m_spuRam, 0, SPU_RAM_SIZE);
	// Blocks built from the RAM just erased must not run again.
	m_executor.Clear();
	m_cpu.ResetState();
	m_spuCore0.Reset();
	m_spuCore1.Reset();
	m_spu.Reset();
	m_spu2.Reset();
	m_counters.Reset();
	m_dmac.Reset();
	m_intc.Reset();
	// From here ExecuteCpu returns 0 until SetBios is called.
	m_bios.reset();
	m_cpu.comments.RemoveTags();
	m_cpu.functions.RemoveTags();
}

int CSubSystem::ExecuteCpu(bool singleStep)
{
	if(!m_bios)
	{
		return 0;
	}
	MIPSCPUSTATE& state = m_cpu.state;
	int ticks = 0;
	// An exception already waiting skips the run and goes straight to the kernel below, with no
	// ticks counted.
	if(state.hasException == 0)
	{
		if(m_intc.HasPendingInterrupt())
		{
			m_bios->HandleInterrupt();
		}
		// Tested again because the flag may have changed while the kernel handled the interrupt.
		if(state.hasException == 0)
		{
			int quota = singleStep ? 1 : static_cast<int>(EXECUTE_QUOTA);
			// Execute's result is taken as the unused part of the quota: 20 left of 500 makes 480
			// ticks.
			ticks = quota - m_executor.Execute(quota);
			bool idle = m_bios->IsIdle();
			if(!idle)
			{
				CBasicBlock* block = m_executor.FindBlockAt(state.pc);
				// Besides the kernel's own answer, a block at the current pc that has repeated
				// more than 5000 times is taken as a waiting loop.
				idle = (block != nullptr) && (block->repeatCount > IDLE_BLOCK_REPEATS);
			}
			if(idle)
			{
				// A full idle slice counts 500 + 1000 = 1500 ticks, so the timers a waiting
				// program depends on come due sooner.
				ticks += IDLE_QUOTA_FACTOR * quota;
			}
		}
		// Both callees take unsigned ticks, and a negative number would turn into a huge one.
		if(ticks > 0)
		{
			m_counters.Update(static_cast<uint32_t>(ticks));
			m_bios->CountTicks(static_cast<uint32_t>(ticks));
		}
	}
	// Served last, so the ticks run before the exception are already counted when the kernel sees
	// it.
	if(state.hasException != 0)
	{
		m_bios->HandleException();
	}
	return ticks;
}

uint32_t CSubSystem::ReadIoRegister(uint32_t address)
{
	// The + 3 takes in every byte of the last 32-bit register, up to 0x1F80107F.
	if(address >= CIntc::STATUS0 && address <= CIntc::MASK1 + 3)
	{
		return m_intc.ReadRegister(address);
	}
	if((address >= CDmac::CHANNELS_BEGIN && address <= CDmac::DICR + 3) ||
	   (address >= CDmac::CHANNEL8_BASE && address < CDmac::CHANNEL8_END))
	{
		return m_dmac.ReadRegister(address);
	}
	if(address >= CRootCounters::REGISTER_BASE && address < CRootCounters::REGISTER_END)
	{
		return m_counters.ReadRegister(address);
	}
	if(address == STATUS_REGISTER)
	{
		// A constant with no device behind it; WriteIoRegister has no branch for this address, so
		// writes to it are dropped.
		return STATUS_REGISTER_VALUE;
	}
	if(address >= CSpu::REGS_BEGIN && address < CSpu::REGS_END)
	{
		return m_spu.ReadRegister(address);
	}
	if(address >= CSpu2::REGS_BEGIN && address < CSpu2::REGS_END)
	{
		return m_spu2.ReadRegister(address);
	}
	return 0;
}

uint32_t CSubSystem::WriteIoRegister(uint32_t address, uint32_t value)
{
	if(address >= CIntc::STATUS0 && address <= CIntc::MASK1 + 3)
	{
		m_intc.WriteRegister(address, value);
	}
	else if((address >= CDmac::CHANNELS_BEGIN && address <= CDmac::DICR + 3) ||
	        (address >= CDmac::CHANNEL8_BASE && address < CDmac::CHANNEL8_END))
	{
		m_dmac.WriteRegister(address, value);
	}
	else if(address >= CRootCounters::REGISTER_BASE && address < CRootCounters::REGISTER_END)
	{
		m_counters.WriteRegister(address, value);
	}
	else if(address >= CSpu::REGS_BEGIN && address < CSpu::REGS_END)
	{
		m_spu.WriteRegister(address, value);
	}
	else if(address >= CSpu2::REGS_BEGIN && address < CSpu2::REGS_END)
	{
		m_spu2.WriteRegister(address, value);
	}
	// The map's handlers return a value for writes as well as reads, hence a result that carries
	// nothing.
	return 0;
}

std::vector<std::string> CSubSystem::GetStateMemberNames() const
{
	std::vector<std::string> names = {STATE_CPU, STATE_RAM, STATE_SCRATCH};
	if(m_bios)
	{
		// The kernel's names follow in the order it gives them, and without a kernel the list
		// stops at three.
		std::vector<std::string> kernel = m_bios->GetStateMemberNames();
		names.insert(names.end(), kernel.begin(), kernel.end());
	}
	return names;
}

void CSubSystem::SaveState(Framework::CZipArchiveWriter& archive)
{
	// The CPU state goes in as raw bytes, so its layout is part of the saved format. Sound RAM and
	// the device objects get no member here.
	archive.AddFile(new CMemoryStateFile(STATE_CPU, &m_cpu.state, sizeof(MIPSCPUSTATE)));
	archive.AddFile(new CMemoryStateFile(STATE_RAM, m_ram, IOP_RAM_SIZE));
	archive.AddFile(new CMemoryStateFile(STATE_SCRATCH, m_scratchPad, IOP_SCRATCH_SIZE));
	if(m_bios)
	{
		m_bios->SaveState(archive);
	}
}

void CSubSystem::LoadState(Framework::CZipArchiveReader& archive)
{
	ReadMember(archive, STATE_CPU, &m_cpu.state, sizeof(MIPSCPUSTATE));
	ReadMember(archive, STATE_RAM, m_ram, IOP_RAM_SIZE);
	ReadMember(archive, STATE_SCRATCH, m_scratchPad, IOP_SCRATCH_SIZE);
	// Compiled code may no longer match the restored memory.
	m_executor.Clear();
	// The kernel loads last, when registers and RAM already hold the restored contents. It must be
	// attached before this call, or its members are left unread.
	if(m_bios)
	{
		m_bios->LoadState(archive);
	}
}
