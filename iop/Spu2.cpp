/*
 * Picks the core a register address belongs to and passes the access on with the address rewritten
 * as core 0's. Both directions go through Route, so reads and writes agree on the mapping.
 */
#include "iop/Spu2.h"
#include "iop/SpuBase.h"

using namespace Iop;

CSpu2::CSpu2(CSpuBase& core0, CSpuBase& core1)
    : m_core0(0, core0)
    , m_core1(1, core1)
{
}

void CSpu2::Reset()
{
	m_core0.Reset();
	m_core1.Reset();
}

Spu2::CCore& CSpu2::GetCore(unsigned int index)
{
	return (index == 0) ? m_core0 : m_core1;
}

uint32_t CSpu2::ReadRegister(uint32_t address)
{
	uint32_t coreAddress = 0;
	auto core = Route(address, coreAddress);
	return core ? core->ReadRegister(coreAddress) : 0;
}

void CSpu2::WriteRegister(uint32_t address, uint32_t value)
{
	uint32_t coreAddress = 0;
	if(auto core = Route(address, coreAddress))
	{
		core->WriteRegister(coreAddress, value);
	}
}

Spu2::CCore* CSpu2::Route(uint32_t address, uint32_t& coreAddress)
{
	if((address >= REGS_BEGIN) && (address < CORE_SPLIT_END))
	{
		// Bit 10 selects the core and is then cleared: 0x1F90059A becomes core 1, 0x1F90019A.
		coreAddress = address & ~0x400u;
		return &GetCore((address >> 10) & 1);
	}
	if((address >= CORE_SPLIT_END) && (address < EXTRA_END))
	{
		// Here the cores' blocks are 40 bytes apart: 0x1F900788 becomes core 1, 0x1F900760.
		unsigned int index = (address - CORE_SPLIT_END) / EXTRA_SIZE;
		coreAddress = address - EXTRA_SIZE * index;
		return &GetCore(index);
	}
	return nullptr;
}
