/*
 * Runs the guest's threads from records in guest RAM, linked by id into one list sorted by
 * priority value. Creating a thread links it while dormant; starting, delaying, sleeping and
 * waking change only its status, wake time or wakeup count and request a switch through
 * m_rescheduleNeeded. Reschedule does the switch: it saves the CPU into the current thread's
 * record, moves that thread behind its equals, then loads the first thread in the list that is
 * ready. The current thread id and the list head live in guest RAM as well.
 */
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include "iop/bios/IopBios.h"
#include "iop/bios/IopRam.h"
#include "iop/modules/Sysmem.h"
#include "mips/MIPSCpu.h"

// Threads, the run list and the switch between them.

namespace
{
	// Registers the context leaves out; their slots keep HI and LO.
	const unsigned int REG_K0 = 26;
	const unsigned int REG_K1 = 27;
}

uint32_t CIopBios::GetCurrentThreadId() const
{
	uint32_t id = 0;
	memcpy(&id, m_ram + CURRENT_THREAD_ID_ADDRESS, sizeof(id));
	return id;
}

void CIopBios::SetCurrentThreadId(uint32_t id)
{
	memcpy(m_ram + CURRENT_THREAD_ID_ADDRESS, &id, sizeof(id));
}

uint32_t CIopBios::GetRunningListHead() const
{
	uint32_t id = 0;
	memcpy(&id, m_ram + RUNNING_LIST_HEAD_ADDRESS, sizeof(id));
	return id;
}

void CIopBios::SetRunningListHead(uint32_t id)
{
	memcpy(m_ram + RUNNING_LIST_HEAD_ADDRESS, &id, sizeof(id));
}

// Ids start at 1, so 0 gives null and can serve as the end of the list. Free records are returned
// too, which CreateThread needs to find a slot; other callers that want a live thread use
// GetThread.
CIopBios::THREAD* CIopBios::GetThreadRecord(uint32_t id) const
{
	if(id < 1 || id > MAX_THREAD)
	{
		return nullptr;
	}
	return reinterpret_cast<THREAD*>(m_ram + THREAD_BASE_ADDRESS) + (id - 1);
}

CIopBios::THREAD* CIopBios::GetThread(uint32_t id) const
{
	THREAD* thread = GetThreadRecord(id);
	return (thread != nullptr && thread->inUse != 0) ? thread : nullptr;
}

uint32_t CIopBios::CreateThread(uint32_t entry, uint32_t priority, uint32_t stackSize)
{
	if(stackSize == 0)
	{
		stackSize = DEFAULT_STACK_SIZE;
	}
	uint32_t id = 0;
	for(uint32_t candidate = 1; candidate <= MAX_THREAD; candidate++)
	{
		if(GetThreadRecord(candidate)->inUse == 0)
		{
			id = candidate;
			break;
		}
	}
	if(id == 0)
	{
		return INVALID_ID;
	}
	// The stack comes first: without it the record stays free and nothing
	// is written.
	uint32_t stackBase = (m_sysmem != nullptr) ? m_sysmem->AllocateMemory(stackSize) : 0;
	if(stackBase == 0)
	{
		return INVALID_ID;
	}
	// The clear stops at the end of RAM even if the block were to reach past it.
	memset(m_ram + stackBase, 0, std::min<uint32_t>(stackSize, RAM_SIZE - stackBase));

	THREAD* thread = GetThreadRecord(id);
	memset(thread, 0, sizeof(THREAD));
	thread->inUse = 1;
	thread->id = id;
	thread->priority = priority;
	thread->status = THREAD_STATUS_DORMANT;
	thread->stackBase = stackBase;
	thread->stackSize = stackSize;
	thread->context.delayJump = 1;
	thread->context.epc = entry;
	// An entry function that simply returns jumps to this address, so it ends up in the finish
	// code instead of at address 0.
	thread->context.gpr[IopRam::REG_RA] = THREAD_FINISH_ADDRESS;
	// The stack grows down, so sp starts one past its last byte: base 0x10000 with size 0x800
	// gives 0x10800.
	thread->context.gpr[IopRam::REG_SP] = stackBase + stackSize;
	// The new thread shares the global pointer that is in the CPU at the time of creation.
	thread->context.gpr[IopRam::REG_GP] = m_cpu.state.gpr[IopRam::REG_GP].w[0];
	// Linking needs the priority set above. The thread is in the list from now on, but
	// GetNextReadyThread passes over it until StartThread changes its status.
	LinkThread(id);
	return id;
}

uint32_t CIopBios::StartThread(uint32_t id, const uint32_t* argument)
{
	THREAD* thread = GetThread(id);
	if(thread == nullptr)
	{
		return INVALID_ID;
	}
	if(thread->status != THREAD_STATUS_DORMANT)
	{
		throw std::runtime_error("Invalid thread state.");
	}
	thread->status = THREAD_STATUS_RUNNING;
	// Without an argument a0 keeps what the context holds, which is 0 after CreateThread.
	if(argument != nullptr)
	{
		thread->context.gpr[IopRam::REG_A0] = *argument;
	}
	m_rescheduleNeeded = true;
	return 0;
}

uint32_t CIopBios::DeleteThread(uint32_t id)
{
	THREAD* thread = GetThread(id);
	if(thread == nullptr)
	{
		return INVALID_ID;
	}
	// Must come before inUse is cleared: the list walk stops at a record that isn't in use, so a
	// freed thread could no longer be taken out and would cut off those behind it.
	UnlinkThread(id);
	if(m_sysmem != nullptr)
	{
		m_sysmem->FreeMemory(thread->stackBase);
	}
	thread->inUse = 0;
	return 0;
}

uint32_t CIopBios::DelayThread(uint32_t microseconds)
{
	THREAD* thread = GetThread(GetCurrentThreadId());
	if(thread == nullptr)
	{
		return INVALID_ID;
	}
	// The status stays RUNNING during a delay; the wake time alone keeps GetNextReadyThread from
	// choosing the thread. It is 64 bits wide and is stored as two words.
	uint64_t wakeTime = GetCurrentTime() + MicroSecToClock(microseconds);
	thread->wakeTimeLow = static_cast<uint32_t>(wakeTime);
	thread->wakeTimeHigh = static_cast<uint32_t>(wakeTime >> 32);
	m_rescheduleNeeded = true;
	return 0;
}

uint32_t CIopBios::SleepThread()
{
	THREAD* thread = GetThread(GetCurrentThreadId());
	if(thread == nullptr)
	{
		return INVALID_ID;
	}
	if(thread->status != THREAD_STATUS_RUNNING)
	{
		throw std::runtime_error("Thread isn't running.");
	}
	// Wakeups that came while the thread was awake are used up first: with a wakeupCount of 2 this
	// call returns at once and leaves 1.
	if(thread->wakeupCount != 0)
	{
		thread->wakeupCount--;
	}
	else
	{
		thread->status = THREAD_STATUS_SLEEPING;
		m_rescheduleNeeded = true;
	}
	return 0;
}

uint32_t CIopBios::WakeupThread(uint32_t id, bool inInterrupt)
{
	THREAD* thread = GetThread(id);
	if(thread == nullptr)
	{
		return INVALID_ID;
	}
	if(thread->status == THREAD_STATUS_SLEEPING)
	{
		thread->status = THREAD_STATUS_RUNNING;
		if(!inInterrupt)
		{
			m_rescheduleNeeded = true;
		}
	}
	else
	{
		// A thread that isn't sleeping keeps the wakeup for its next SleepThread, so a wakeup that
		// arrives early isn't lost.
		thread->wakeupCount++;
	}
	return thread->wakeupCount;
}

void CIopBios::SaveThreadContext(THREAD& thread, uint32_t resumePc)
{
	const MIPSCPUSTATE& state = m_cpu.state;
	// Register 0 is always zero on MIPS and needs no slot. Only the low words are kept;
	// LoadThreadContext rebuilds the high ones from the sign.
	for(unsigned int reg = 1; reg < 32; reg++)
	{
		if(reg != REG_K0 && reg != REG_K1)
		{
			thread.context.gpr[reg] = state.gpr[reg].w[0];
		}
	}
	// A switch or a handler must not lose a pending multiply or divide result.
	thread.context.gpr[REG_K0] = state.hi[0];
	thread.context.gpr[REG_K1] = state.lo[0];
	thread.context.epc = resumePc;
	thread.context.delayJump = state.delayedJumpAddr;
}

void CIopBios::LoadThreadContext(const THREAD& thread)
{
	MIPSCPUSTATE& state = m_cpu.state;
	for(unsigned int reg = 1; reg < 32; reg++)
	{
		if(reg != REG_K0 && reg != REG_K1)
		{
			IopRam::SetRegister(m_cpu, reg, thread.context.gpr[reg]);
		}
	}
	state.hi[0] = thread.context.gpr[REG_K0];
	// The high word repeats the sign bit of the low one: 0x80000000 gives 0xFFFFFFFF, 0x7FFFFFFF
	// gives 0.
	state.hi[1] = static_cast<uint32_t>(static_cast<int32_t>(state.hi[0]) >> 31);
	state.lo[0] = thread.context.gpr[REG_K1];
	state.lo[1] = static_cast<uint32_t>(static_cast<int32_t>(state.lo[0]) >> 31);
	state.pc = thread.context.epc;
	state.delayedJumpAddr = thread.context.delayJump;
}

// Inserts by descending priority value, after equals: a thread of 40 put into 60, 40, 20 lands
// between 40 and 20. The thread must not be in the list already, or the links could form a loop.
void CIopBios::LinkThread(uint32_t id)
{
	THREAD* thread = GetThreadRecord(id);
	// Behind every thread of a higher or equal priority value. The links
	// lie in guest RAM: the walk ends after as many steps as there are
	// records.
	uint32_t previousId = 0;
	uint32_t nextId = GetRunningListHead();
	for(uint32_t step = 0; step < MAX_THREAD; step++)
	{
		THREAD* next = GetThread(nextId);
		if(next == nullptr || next->priority < thread->priority)
		{
			break;
		}
		previousId = nextId;
		nextId = next->nextThreadId;
	}
	// A link that names no live thread is replaced by 0, so the new record ends the list properly.
	if(GetThread(nextId) == nullptr)
	{
		nextId = 0;
	}
	thread->nextThreadId = nextId;
	if(THREAD* previous = GetThread(previousId))
	{
		previous->nextThreadId = id;
	}
	else
	{
		SetRunningListHead(id);
	}
}

void CIopBios::UnlinkThread(uint32_t id)
{
	THREAD* thread = GetThreadRecord(id);
	uint32_t previousId = 0;
	uint32_t currentId = GetRunningListHead();
	for(uint32_t step = 0; step < MAX_THREAD; step++)
	{
		THREAD* current = GetThread(currentId);
		if(current == nullptr)
		{
			return;
		}
		if(currentId == id)
		{
			// With no previous thread the one being removed is the head, so the head moves on to
			// its successor.
			if(THREAD* previous = GetThread(previousId))
			{
				previous->nextThreadId = thread->nextThreadId;
			}
			else
			{
				SetRunningListHead(thread->nextThreadId);
			}
			thread->nextThreadId = 0;
			return;
		}
		previousId = currentId;
		currentId = current->nextThreadId;
	}
}

uint32_t CIopBios::GetNextReadyThread() const
{
	uint64_t now = GetCurrentTime();
	uint32_t id = GetRunningListHead();
	for(uint32_t step = 0; step < MAX_THREAD; step++)
	{
		const THREAD* thread = GetThread(id);
		if(thread == nullptr)
		{
			break;
		}
		// A thread that was never delayed has wake time 0. The comparison is strict: a wake time
		// of 1000 is ready from 1001 on.
		uint64_t wakeTime = (static_cast<uint64_t>(thread->wakeTimeHigh) << 32) | thread->wakeTimeLow;
		if(thread->status == THREAD_STATUS_RUNNING && wakeTime < now)
		{
			return id;
		}
		id = thread->nextThreadId;
	}
	return 0;
}

void CIopBios::Reschedule()
{
	MIPSCPUSTATE& state = m_cpu.state;
	uint32_t current = GetCurrentThreadId();
	// If the current id names no live thread, as after a deletion or while idling, there is no
	// record to save into. Otherwise the save must precede LoadThreadContext, which overwrites the
	// same registers.
	if(THREAD* thread = GetThread(current))
	{
		SaveThreadContext(*thread, state.pc);
		// Taking the thread out and linking it again puts it behind those of equal priority, so
		// they take turns: A, B with A current becomes B, A, and B runs if it is ready.
		UnlinkThread(current);
		LinkThread(current);
	}
	uint32_t next = GetNextReadyThread();
	// Nobody is ready, so the CPU goes to the idle function and no thread counts as current.
	if(next == 0)
	{
		state.pc = IDLE_FUNCTION_ADDRESS;
		state.delayedJumpAddr = 1;
		SetCurrentThreadId(INVALID_ID);
	}
	else
	{
		LoadThreadContext(*GetThread(next));
		SetCurrentThreadId(next);
	}
	m_cpu.exceptionEntered = 1;
}
