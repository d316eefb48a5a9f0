/*
 * Turns a pending INTC line into a call of the guest handler registered for it. HandleInterrupt
 * saves the current thread, leaves no thread current and points the CPU at the handler with ra on
 * the return stub. That stub's SYSCALL comes back through HandleException to ReturnFromException,
 * which lowers the exception level and reschedules. The handler records sit in IOP RAM and have
 * ids from 1.
 */
#include "iop/bios/IopBios.h"
#include "iop/bios/IopRam.h"
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"

// Interrupt handlers: the entry from a pending INTC line and the return
// through the stub at 0x118.

namespace
{
	const uint32_t INTC_STATUS0 = 0x1F801070;
	const uint32_t INTC_MASK0 = 0x1F801074;
	const uint32_t INTC_STATUS1 = 0x1F801078;
	const uint32_t INTC_MASK1 = 0x1F80107C;
	const uint32_t LINE_COUNT = 64;
}

CIopBios::INTRHANDLER* CIopBios::GetIntrHandler(uint32_t id) const
{
	// INVALID_ID falls outside the range too, so the result of FindIntrHandler can be passed in
	// unchecked.
	if(id < 1 || id > MAX_INTRHANDLER)
	{
		return nullptr;
	}
	INTRHANDLER* handler = reinterpret_cast<INTRHANDLER*>(m_ram + INTRHANDLER_BASE_ADDRESS) + (id - 1);
	return (handler->inUse != 0) ? handler : nullptr;
}

bool CIopBios::RegisterIntrHandler(uint32_t line, uint32_t mode, uint32_t handler, uint32_t arg)
{
	// Takes the first free record and gives false when all 32 are in use. A line may be registered
	// twice, but FindIntrHandler returns the lowest id, so just that one is called.
	for(uint32_t id = 1; id <= MAX_INTRHANDLER; id++)
	{
		INTRHANDLER* record = reinterpret_cast<INTRHANDLER*>(m_ram + INTRHANDLER_BASE_ADDRESS) + (id - 1);
		if(record->inUse == 0)
		{
			record->inUse = 1;
			record->line = line;
			record->mode = mode;
			record->handler = handler;
			record->arg = arg;
			return true;
		}
	}
	return false;
}

bool CIopBios::ReleaseIntrHandler(uint32_t line)
{
	INTRHANDLER* handler = GetIntrHandler(FindIntrHandler(line));
	if(handler == nullptr)
	{
		return false;
	}
	handler->inUse = 0;
	return true;
}

uint32_t CIopBios::FindIntrHandler(uint32_t line) const
{
	for(uint32_t id = 1; id <= MAX_INTRHANDLER; id++)
	{
		const INTRHANDLER* handler = GetIntrHandler(id);
		if(handler != nullptr && handler->line == line)
		{
			return id;
		}
	}
	return INVALID_ID;
}

void CIopBios::HandleInterrupt()
{
	MIPSCPUSTATE& state = m_cpu.state;
	uint32_t& status = state.cop0[COP0_STATUS];
	if((status & IopRam::STATUS_IE) == 0 || (status & IopRam::STATUS_EXL) != 0)
	{
		return;
	}
	// The code resumes at EPC: a branch whose delay slot was interrupted
	// runs again.
	uint32_t resumePc = (state.delayedJumpAddr != 1) ? state.pc - 4 : state.pc;
	state.cop0[COP0_EPC] = resumePc;
	state.pc = resumePc;
	// The value 1 means no jump is pending; a leftover one would divert the handler's first
	// instructions.
	state.delayedJumpAddr = 1;
	// While this bit is set, HandleInterrupt turns further interrupts away, so handlers don't
	// nest.
	status |= IopRam::STATUS_EXL;
	m_cpu.exceptionEntered = 1;

	CMemoryMap& memory = *m_cpu.memoryMap;
	uint64_t pending = (static_cast<uint64_t>(memory.GetWord(INTC_STATUS1)) << 32) | memory.GetWord(INTC_STATUS0);
	uint64_t enabled = (static_cast<uint64_t>(memory.GetWord(INTC_MASK1)) << 32) | memory.GetWord(INTC_MASK0);
	uint64_t lines = pending & enabled;
	uint32_t line = 0;
	while(line < LINE_COUNT && ((lines >> line) & 1) == 0)
	{
		line++;
	}
	if(line == LINE_COUNT)
	{
		LeaveException();
		Reschedule();
		return;
	}
	uint64_t acknowledge = ~(1ULL << line);
	memory.SetWord(INTC_STATUS0, static_cast<uint32_t>(acknowledge));
	memory.SetWord(INTC_STATUS1, static_cast<uint32_t>(acknowledge >> 32));

	INTRHANDLER* handler = GetIntrHandler(FindIntrHandler(line));
	if(handler == nullptr)
	{
		LeaveException();
		Reschedule();
		return;
	}
	if(THREAD* thread = GetThread(GetCurrentThreadId()))
	{
		SaveThreadContext(*thread, resumePc);
	}
	SetCurrentThreadId(INVALID_ID);
	state.pc = handler->handler;
	IopRam::SetRegister(m_cpu, IopRam::REG_A0, handler->arg);
	IopRam::SetRegister(m_cpu, IopRam::REG_RA, RETURN_FROM_EXCEPTION_ADDRESS);
}

void CIopBios::LeaveException()
{
	uint32_t& status = m_cpu.state.cop0[COP0_STATUS];
	// The error level goes first and alone, as with the ERET instruction.
	if((status & IopRam::STATUS_ERL) != 0)
	{
		status &= ~IopRam::STATUS_ERL;
	}
	else
	{
		status &= ~IopRam::STATUS_EXL;
	}
}

void CIopBios::ReturnFromException()
{
	LeaveException();
	Reschedule();
}
