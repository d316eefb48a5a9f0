/*
 * Lays out the address spaces of the EE and both vector units, and answers accesses that land on
 * registers. The memory regions take raw pointers to the machine's buffers, so these must be
 * allocated before BuildMemoryMaps runs. EE register accesses search m_ioRanges, which AddIoRange
 * fills, from front to back, so registration order decides which row answers. Vector unit register
 * accesses bypass that list and use fixed handlers, which need m_vif and m_gif by the time a VU
 * program touches those addresses.
 */
#include "ps2/PS2VM.h"
#include <cstdio>
#include <stdexcept>
#include "gs/GSHandler.h"
#include "mips/MemoryMap.h"
#include "ps2/Ps2Const.h"
#include "ps2/ee/VPU.h"
#include "ps2/ee/VPU1.h"

namespace
{
	// The map keys rise with the addresses, as the lookup needs.
	enum EE_MAP_KEY : uint8_t
	{
		KEY_RAM = 0,
		KEY_SPR = 1,
		KEY_IO_LOW = 2,
		KEY_IO_GS = 3,
		KEY_BIOS = 4,
	};

	enum : uint32_t
	{
		VU_TOP = 0x8400,
		VU_XGKICK = 0x8410,
		VU_ITOP = 0x8420,
	};
}

void CPS2VM::BuildMemoryMaps()
{
	// Read and write handlers share one signature, so a read ignores its second argument.
	auto ioRead = [this](uint32_t address, uint32_t) { return IOPortReadHandler(address); };
	auto ioWrite = [this](uint32_t address, uint32_t value) { return IOPortWriteHandler(address, value); };

	CMemoryMap& ee = *m_ee.memoryMap;
	// Region ends are inclusive, hence the - 1: RAM ends at 0x01FFFFFF and the scratchpad starts
	// right after it at 0x02000000.
	ee.InsertMemoryRegion(CMemoryMap::MAP_READ, PS2::EE_RAM_ADDRESS, PS2::EE_RAM_SIZE - 1, m_ram.get(), KEY_RAM);
	ee.InsertMemoryRegion(CMemoryMap::MAP_READ, PS2::EE_SPR_ADDRESS, PS2::EE_SPR_ADDRESS + PS2::EE_SPR_SIZE - 1,
	                      m_spr.get(), KEY_SPR);
	ee.InsertHandlerRegion(CMemoryMap::MAP_READ, 0x10000000, 0x10FFFFFF, ioRead, KEY_IO_LOW);
	ee.InsertHandlerRegion(CMemoryMap::MAP_READ, 0x12000000, 0x12FFFFFF, ioRead, KEY_IO_GS);
	ee.InsertMemoryRegion(CMemoryMap::MAP_READ, PS2::EE_BIOS_ADDRESS, PS2::EE_BIOS_ADDRESS + PS2::EE_BIOS_SIZE - 1,
	                      m_bios.get(), KEY_BIOS);

	// The BIOS memory is written by the kernel only, never by the guest.
	ee.InsertMemoryRegion(CMemoryMap::MAP_WRITE, PS2::EE_RAM_ADDRESS, PS2::EE_RAM_SIZE - 1, m_ram.get(), KEY_RAM);
	ee.InsertMemoryRegion(CMemoryMap::MAP_WRITE, PS2::EE_SPR_ADDRESS, PS2::EE_SPR_ADDRESS + PS2::EE_SPR_SIZE - 1,
	                      m_spr.get(), KEY_SPR);
	ee.InsertHandlerRegion(CMemoryMap::MAP_WRITE, 0x10000000, 0x10FFFFFF, ioWrite, KEY_IO_LOW);
	ee.InsertHandlerRegion(CMemoryMap::MAP_WRITE, 0x12000000, 0x12FFFFFF, ioWrite, KEY_IO_GS);

	// Instruction fetches have their own map with its own keys, so the BIOS is 1 here and 4 in the
	// data maps. The scratchpad and the I/O areas are not entered, as no code is fetched from them
	// through this map.
	ee.InsertMemoryRegion(CMemoryMap::MAP_INSTRUCTION, PS2::EE_RAM_ADDRESS, PS2::EE_RAM_SIZE - 1, m_ram.get(), 0);
	ee.InsertMemoryRegion(CMemoryMap::MAP_INSTRUCTION, PS2::EE_BIOS_ADDRESS,
	                      PS2::EE_BIOS_ADDRESS + PS2::EE_BIOS_SIZE - 1, m_bios.get(), 1);

	// VU0 sees its 4 KiB data memory in four windows.
	CMemoryMap& vu0 = *m_vu0.memoryMap;
	for(uint8_t window = 0; window < 4; window++)
	{
		// Window 3 covers 0x3000 to 0x3FFF, so the register handlers can begin at 0x4000 with the
		// next key, 4. All windows share one buffer: a write at 0x0010 is read back at 0x1010.
		uint32_t start = window * PS2::VUMEM0_SIZE;
		vu0.InsertMemoryRegion(CMemoryMap::MAP_READ, start, start + PS2::VUMEM0_SIZE - 1, m_vuMem0.get(), window);
		vu0.InsertMemoryRegion(CMemoryMap::MAP_WRITE, start, start + PS2::VUMEM0_SIZE - 1, m_vuMem0.get(), window);
	}
	vu0.InsertHandlerRegion(
	    CMemoryMap::MAP_READ, 0x4000, 0x8FFF,
	    [this](uint32_t address, uint32_t) { return Vu0IOPortReadHandler(address); }, 4);
	// VU0 writes in the register area are accepted and dropped.
	vu0.InsertHandlerRegion(
	    CMemoryMap::MAP_WRITE, 0x4000, 0x8FFF, [](uint32_t, uint32_t) { return 0U; }, 4);
	vu0.InsertMemoryRegion(CMemoryMap::MAP_INSTRUCTION, 0, PS2::MICROMEM0_SIZE - 1, m_microMem0.get(), 0);

	CMemoryMap& vu1 = *m_vu1.memoryMap;
	vu1.InsertMemoryRegion(CMemoryMap::MAP_READ, 0, PS2::VUMEM1_SIZE - 1, m_vuMem1.get(), 0);
	vu1.InsertHandlerRegion(
	    CMemoryMap::MAP_READ, 0x8000, 0x8FFF,
	    [this](uint32_t address, uint32_t) { return Vu1IOPortReadHandler(address); }, 1);
	vu1.InsertMemoryRegion(CMemoryMap::MAP_WRITE, 0, PS2::VUMEM1_SIZE - 1, m_vuMem1.get(), 0);
	vu1.InsertHandlerRegion(
	    CMemoryMap::MAP_WRITE, 0x8000, 0x8FFF,
	    [this](uint32_t address, uint32_t value) { return Vu1IOPortWriteHandler(address, value); }, 1);
	vu1.InsertMemoryRegion(CMemoryMap::MAP_INSTRUCTION, 0, PS2::MICROMEM1_SIZE - 1, m_microMem1.get(), 0);
}

//---------------------------------------------------------------------------
// I/O

void CPS2VM::AddIoRange(IO_RANGE range)
{
	for(const IO_RANGE& earlier : m_ioRanges)
	{
		bool inside = range.first >= earlier.first && range.last <= earlier.last;
		bool sameDirection =
		    (range.read != nullptr && earlier.read != nullptr) || (range.write != nullptr && earlier.write != nullptr);
		if(inside && sameDirection)
		{
			// The earlier, wider row would always answer first.
			throw std::logic_error("I/O range hidden by an earlier one.");
		}
	}
	m_ioRanges.push_back(std::move(range));
}

uint32_t CPS2VM::IOPortReadHandler(uint32_t address)
{
	for(const IO_RANGE& range : m_ioRanges)
	{
		// A row without a read handler is passed over, so a write-only row does not hide a later
		// row that can answer the read.
		if(range.read != nullptr && address >= range.first && address <= range.last)
		{
			return range.read(*this, address);
		}
	}
	printf("PS2VM: Read an unhandled IO port (0x%.8X).\r\n", address);
	return 0;
}

uint32_t CPS2VM::IOPortWriteHandler(uint32_t address, uint32_t value)
{
	for(const IO_RANGE& range : m_ioRanges)
	{
		if(range.write != nullptr && address >= range.first && address <= range.last)
		{
			range.write(*this, address, value);
			return 0;
		}
	}
	// The PC printed is the EE's.
	printf("PS2VM: Wrote to an unhandled IO port (0x%.8X, 0x%.8X, PC: 0x%.8X).\r\n", address, value, m_ee.state.pc);
	return 0;
}

uint32_t CPS2VM::Vu0IOPortReadHandler(uint32_t address)
{
	if(address == VU_ITOP)
	{
		return m_vif->GetVpu0().GetITOP();
	}
	return 0;
}

uint32_t CPS2VM::Vu1IOPortReadHandler(uint32_t address)
{
	switch(address)
	{
	case VU_TOP:
		return m_vif->GetVpu1().GetTOP();
	case VU_ITOP:
		return m_vif->GetVpu1().GetITOP();
	default:
		return 0xCCCCCCCC;
	}
}

uint32_t CPS2VM::Vu1IOPortWriteHandler(uint32_t address, uint32_t value)
{
	if(address == VU_XGKICK)
	{
		// The low ten bits count 16-byte units: 0x405 gives 5 * 16 = 0x50. The largest start is
		// 0x3FF0, the last unit of the 16 KiB VU1 memory.
		m_gif->ProcessPacket(m_vuMem1.get(), PS2::VUMEM1_SIZE, (value & 0x3FF) * 16, PS2::VUMEM1_SIZE);
	}
	return 0;
}
