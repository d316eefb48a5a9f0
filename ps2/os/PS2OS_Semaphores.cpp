#include <cstring>
#include "mips/MIPSCpu.h"
#include "ps2/os/PS2OS.h"
#include "ps2/os/PS2OS_Internal.h"

// Semaphores: counts in EE RAM, waiters found through the thread records.

using namespace PS2OSInternal;

CPS2OS::SEMAPHORE* CPS2OS::GetSemaphore(uint32_t id) const
{
	if(id < 1 || id > MAX_SEMAPHORE)
	{
		return nullptr;
	}
	return reinterpret_cast<SEMAPHORE*>(m_ram + RAM_SEMAPHORES + (id - 1) * sizeof(SEMAPHORE));
}

CPS2OS::SEMAPHORE* CPS2OS::GetSemaphoreInUse(uint32_t id) const
{
	SEMAPHORE* semaphore = GetSemaphore(id);
	return (semaphore != nullptr && semaphore->inUse != 0) ? semaphore : nullptr;
}

void CPS2OS::CreateSemaphore()
{
	const uint8_t* block = GetRamPointer(GetArgument(0), 12);
	uint32_t id = 1;
	while(id <= MAX_SEMAPHORE && GetSemaphore(id)->inUse != 0)
	{
		id++;
	}
	if(block == nullptr || id > MAX_SEMAPHORE)
	{
		SetReturn(~0U);
		return;
	}
	SEMAPHORE* semaphore = GetSemaphore(id);
	semaphore->inUse = 1;
	memcpy(&semaphore->count, block + 8, 4);
	memcpy(&semaphore->maxCount, block + 4, 4);
	semaphore->waitCount = 0;
	SetReturn(id);
}

void CPS2OS::DeleteSemaphore()
{
	uint32_t id = GetArgument(0);
	SEMAPHORE* semaphore = GetSemaphoreInUse(id);
	if(semaphore == nullptr)
	{
		SetReturn(~0U);
		return;
	}
	semaphore->inUse = 0;
	SetReturn(id);
}

// One waiter, the first in id order, becomes ready and finds the id in v0
// when it runs again; without one the count goes up.
void CPS2OS::SignalSemaphore(bool reschedule)
{
	uint32_t id = GetArgument(0);
	SEMAPHORE* semaphore = GetSemaphoreInUse(id);
	if(semaphore == nullptr)
	{
		SetReturn(~0U);
		return;
	}
	THREAD* waiter = nullptr;
	if(semaphore->waitCount != 0)
	{
		for(uint32_t threadId = 0; threadId < MAX_THREAD && waiter == nullptr; threadId++)
		{
			THREAD* thread = GetThread(threadId);
			if(thread->inUse != 0 && thread->status == THREAD_WAITING && thread->semaphore == id)
			{
				waiter = thread;
			}
		}
	}
	if(waiter != nullptr)
	{
		waiter->status = THREAD_RUNNING;
		waiter->quota = THREAD_INITIAL_QUOTA;
		semaphore->waitCount--;
		if(uint8_t* context = GetRamPointer(waiter->contextAddress, THREAD_CONTEXT_SIZE))
		{
			uint32_t v0[2] = {id, 0};
			memcpy(context + 16 * REG_V0, v0, sizeof(v0));
		}
	}
	else
	{
		// A count of waiters that no thread matches (the guest wrote it, or
		// a waiter was deleted) would swallow the signal.
		semaphore->waitCount = 0;
		semaphore->count++;
	}
	SetReturn(id);
	if(reschedule)
	{
		RescheduleThreads();
	}
}

void CPS2OS::WaitSemaphore()
{
	uint32_t id = GetArgument(0);
	SEMAPHORE* semaphore = GetSemaphoreInUse(id);
	if(semaphore == nullptr)
	{
		SetReturn(~0U);
		return;
	}
	if(static_cast<int32_t>(semaphore->count) > 0)
	{
		semaphore->count--;
		SetReturn(id);
		return;
	}
	// v0 stays as it is: the signal that readies this thread writes the id.
	semaphore->waitCount++;
	THREAD* thread = GetThread(GetCurrentThreadId());
	thread->status = THREAD_WAITING;
	thread->semaphore = id;
	RescheduleThreads();
}

void CPS2OS::PollSemaphore()
{
	uint32_t id = GetArgument(0);
	SEMAPHORE* semaphore = GetSemaphoreInUse(id);
	if(semaphore == nullptr || static_cast<int32_t>(semaphore->count) <= 0)
	{
		SetReturn(~0U);
		return;
	}
	semaphore->count--;
	SetReturn(id);
}

void CPS2OS::GetSemaphoreStatus()
{
	uint32_t id = GetArgument(0);
	SEMAPHORE* semaphore = GetSemaphoreInUse(id);
	uint8_t* block = GetRamPointer(GetArgument(1), 16);
	if(semaphore == nullptr || block == nullptr)
	{
		SetReturn(~0U);
		return;
	}
	memcpy(block + 0, &semaphore->count, 4);
	memcpy(block + 4, &semaphore->maxCount, 4);
	memcpy(block + 12, &semaphore->waitCount, 4);
	SetReturn(id);
}
