/*
 * Keeps counting semaphores as records in guest RAM, where id n is slot n - 1. A wait takes one
 * from the count or, at zero, parks the current thread by setting its status and waitSemaphore; a
 * signal finds a parked thread by that field and readies it. Both only set m_rescheduleNeeded and
 * leave the actual switch to Reschedule.
 */
#include <stdexcept>
#include "iop/bios/IopBios.h"

// Semaphores: a signal hands the count to one waiting thread at a time.

CIopBios::SEMAPHORE* CIopBios::GetSemaphore(uint32_t id) const
{
	if(id < 1 || id > MAX_SEMAPHORE)
	{
		return nullptr;
	}
	SEMAPHORE* semaphore = reinterpret_cast<SEMAPHORE*>(m_ram + SEMAPHORE_BASE_ADDRESS) + (id - 1);
	return (semaphore->inUse != 0) ? semaphore : nullptr;
}

uint32_t CIopBios::CreateSemaphore(uint32_t initialCount, uint32_t maxCount)
{
	for(uint32_t id = 1; id <= MAX_SEMAPHORE; id++)
	{
		SEMAPHORE* semaphore = reinterpret_cast<SEMAPHORE*>(m_ram + SEMAPHORE_BASE_ADDRESS) + (id - 1);
		if(semaphore->inUse == 0)
		{
			semaphore->inUse = 1;
			semaphore->id = id;
			semaphore->count = initialCount;
			semaphore->maxCount = maxCount;
			semaphore->waitCount = 0;
			return id;
		}
	}
	return INVALID_ID;
}

uint32_t CIopBios::DeleteSemaphore(uint32_t id)
{
	SEMAPHORE* semaphore = GetSemaphore(id);
	if(semaphore == nullptr)
	{
		return INVALID_ID;
	}
	semaphore->inUse = 0;
	return 0;
}

uint32_t CIopBios::SignalSemaphore(uint32_t id, bool inInterrupt)
{
	SEMAPHORE* semaphore = GetSemaphore(id);
	if(semaphore == nullptr)
	{
		return INVALID_ID;
	}
	bool readied = false;
	if(semaphore->waitCount != 0)
	{
		// One waiter per signal, the first in id order.
		for(uint32_t threadId = 1; threadId <= MAX_THREAD; threadId++)
		{
			THREAD* thread = GetThread(threadId);
			if(thread == nullptr || thread->waitSemaphore != id)
			{
				continue;
			}
			if(thread->status != THREAD_STATUS_WAITING)
			{
				throw std::runtime_error("Thread not waiting (inconsistent state).");
			}
			thread->status = THREAD_STATUS_RUNNING;
			thread->waitSemaphore = 0;
			semaphore->waitCount--;
			readied = true;
			// From an interrupt the thread is only marked ready here; it gets its turn at whatever
			// reschedule comes next.
			if(!inInterrupt)
			{
				m_rescheduleNeeded = true;
			}
			break;
		}
	}
	// A readied waiter uses up the signal: with count 0 and two waiters, one signal leaves count 0
	// and waitCount 1. Raising the count too would let a second wait pass on the same signal.
	if(!readied)
	{
		semaphore->count++;
	}
	return semaphore->count;
}

uint32_t CIopBios::WaitSemaphore(uint32_t id)
{
	SEMAPHORE* semaphore = GetSemaphore(id);
	if(semaphore == nullptr)
	{
		return INVALID_ID;
	}
	if(semaphore->count != 0)
	{
		semaphore->count--;
		return semaphore->count;
	}
	THREAD* thread = GetThread(GetCurrentThreadId());
	if(thread == nullptr)
	{
		return INVALID_ID;
	}
	// The signal that readies this thread doesn't raise the count, so the thread has nothing left
	// to take when it resumes.
	thread->status = THREAD_STATUS_WAITING;
	thread->waitSemaphore = id;
	semaphore->waitCount++;
	m_rescheduleNeeded = true;
	return 0;
}
