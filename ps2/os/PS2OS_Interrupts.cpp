/*
 * Registers guest interrupt handlers and switches the interrupt lines and DMA channels that lead
 * to them. Adding a handler claims the first free record of a table in EE RAM and returns its id,
 * which removal takes back; INTC and DMAC share the record code and differ in the table offset.
 * The mask calls go through the EE's memory map to the hardware registers and leave the records
 * alone. SaveInterruptedState and RestoreInterruptedState work as a pair around the interrupt
 * entry.
 */
#include <cstdio>
#include <cstring>
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"
#include "ps2/os/PS2OS.h"
#include "ps2/os/PS2OS_Internal.h"

// INTC and DMAC handlers: records in EE RAM that the guest dispatchers scan,
// and the mask bits behind them.

using namespace PS2OSInternal;

namespace
{
	const uint32_t INTC_MASK = 0x1000F010;
	const uint32_t D_STAT = 0x1000E010;
	const uint32_t LINE_COUNT = 32;
}

CPS2OS::HANDLER* CPS2OS::GetHandler(uint32_t tableOffset, uint32_t id) const
{
	// Ids start at 1, so id 1 is the record at tableOffset itself and id 3 lies 40 bytes further.
	if(id < 1 || id > MAX_HANDLER)
	{
		return nullptr;
	}
	return reinterpret_cast<HANDLER*>(m_ram + tableOffset + (id - 1) * sizeof(HANDLER));
}

void CPS2OS::AddHandler(uint32_t tableOffset)
{
	uint32_t line = GetArgument(0);
	if(line >= LINE_COUNT)
	{
		SetReturn(~0U);
		return;
	}
	// Stops at 127 although the table has 128 records: a handler in the last one would not be
	// dispatched. The lowest free id wins, so a removed id is given out again.
	for(uint32_t id = 1; id <= MAX_DISPATCHED_HANDLER; id++)
	{
		HANDLER* handler = GetHandler(tableOffset, id);
		if(handler->inUse == 0)
		{
			handler->inUse = 1;
			handler->line = line;
			// The dispatchers jump to it as it is: a kernel-segment address
			// would fetch from unmapped space.
			handler->address = GetArgument(1) & 0x1FFFFFFF;
			handler->argument = GetArgument(3);
			// The caller's gp is recorded here, at registration; later changes to the register
			// don't reach the record.
			handler->gp = m_ee.state.gpr[REG_GP].w[0];
			SetReturn(id);
			return;
		}
	}
	SetReturn(~0U);
}

void CPS2OS::AddIntcHandler()
{
	AddHandler(RAM_INTCHANDLERS);
}

void CPS2OS::AddDmacHandler()
{
	AddHandler(RAM_DMACHANDLERS);
}

void CPS2OS::RemoveIntcHandler()
{
	HANDLER* handler = GetHandler(RAM_INTCHANDLERS, GetArgument(1));
	if(handler == nullptr || handler->inUse == 0)
	{
		SetReturn(~0U);
		return;
	}
	handler->inUse = 0;
	SetReturn(0);
}

void CPS2OS::RemoveDmacHandler()
{
	HANDLER* handler = GetHandler(RAM_DMACHANDLERS, GetArgument(1));
	if(handler == nullptr)
	{
		SetReturn(~0U);
		return;
	}
	handler->inUse = 0;
	SetReturn(0);
}

// A write to INTC_MASK toggles the bits written as 1.
void CPS2OS::EnableIntc()
{
	uint32_t line = GetArgument(0);
	if(line >= LINE_COUNT)
	{
		SetReturn(~0U);
		return;
	}
	uint32_t bit = 1U << line;
	if((m_ee.memoryMap->GetWord(INTC_MASK) & bit) == 0)
	{
		m_ee.memoryMap->SetWord(INTC_MASK, bit);
	}
	SetReturn(1);
}

void CPS2OS::DisableIntc()
{
	uint32_t line = GetArgument(0);
	if(line >= LINE_COUNT)
	{
		SetReturn(~0U);
		return;
	}
	uint32_t bit = 1U << line;
	if((m_ee.memoryMap->GetWord(INTC_MASK) & bit) != 0)
	{
		m_ee.memoryMap->SetWord(INTC_MASK, bit);
	}
	SetReturn(1);
}

// D_STAT's upper half holds the channels' mask bits; a write toggles those
// written as 1. Channels 16-31 have no bit there.
void CPS2OS::EnableDmac()
{
	uint32_t channel = GetArgument(0);
	if(channel >= LINE_COUNT)
	{
		SetReturn(~0U);
		return;
	}
	uint32_t bit = (channel < 16) ? (0x10000U << channel) : 0;
	// Channel 5 gives 0x200000. Channels 16-31 skip D_STAT but still succeed.
	if(bit != 0 && (m_ee.memoryMap->GetWord(D_STAT) & bit) == 0)
	{
		m_ee.memoryMap->SetWord(D_STAT, bit);
	}
	// The DMA channels share one INTC line, so a channel's own mask bit isn't enough to let its
	// interrupt through. DisableDmac leaves this line on for the other channels.
	const uint32_t dmacLine = 0x2;
	if((m_ee.memoryMap->GetWord(INTC_MASK) & dmacLine) == 0)
	{
		m_ee.memoryMap->SetWord(INTC_MASK, dmacLine);
	}
	SetReturn(1);
}

void CPS2OS::DisableDmac()
{
	uint32_t channel = GetArgument(0);
	if(channel >= LINE_COUNT)
	{
		SetReturn(~0U);
		return;
	}
	uint32_t bit = (channel < 16) ? (0x10000U << channel) : 0;
	if(bit != 0 && (m_ee.memoryMap->GetWord(D_STAT) & bit) != 0)
	{
		m_ee.memoryMap->SetWord(D_STAT, bit);
	}
	SetReturn(1);
}

void CPS2OS::DumpHandlers(uint32_t tableOffset, const char* title, const char* kind) const
{
	printf("%s\r\n", title);
	printf("-------------------------\r\n");
	for(uint32_t id = 1; id <= MAX_HANDLER; id++)
	{
		const HANDLER* handler = GetHandler(tableOffset, id);
		if(handler->inUse != 0)
		{
			printf("ID: %.2i, %s: %i, Address: 0x%.8X.\r\n", static_cast<int>(id), kind,
			       static_cast<int>(handler->line), handler->address);
		}
	}
}

void CPS2OS::DumpIntcHandlers() const
{
	DumpHandlers(RAM_INTCHANDLERS, "INTC Handlers Information", "Line");
}

void CPS2OS::DumpDmacHandlers() const
{
	DumpHandlers(RAM_DMACHANDLERS, "DMAC Handlers Information", "Channel");
}

void CPS2OS::SaveInterruptedState()
{
	// In EE RAM, so that a state saved inside the entry keeps them.
	const MIPSCPUSTATE& state = m_ee.state;
	// There is one slot: a second save before the restore overwrites the first. Offsets 0 to 35
	// fill INTERRUPTED_STATE_SIZE and must match those in RestoreInterruptedState.
	uint8_t* saved = m_ram + RAM_INTERRUPTED_STATE;
	memcpy(saved + 0, state.hi, 8);
	memcpy(saved + 8, state.lo, 8);
	memcpy(saved + 16, state.hi1, 8);
	memcpy(saved + 24, state.lo1, 8);
	memcpy(saved + 32, &state.sa, 4);
}

void CPS2OS::RestoreInterruptedState()
{
	MIPSCPUSTATE& state = m_ee.state;
	const uint8_t* saved = m_ram + RAM_INTERRUPTED_STATE;
	memcpy(state.hi, saved + 0, 8);
	memcpy(state.lo, saved + 8, 8);
	memcpy(state.hi1, saved + 16, 8);
	memcpy(state.lo1, saved + 24, 8);
	memcpy(&state.sa, saved + 32, 4);
}
