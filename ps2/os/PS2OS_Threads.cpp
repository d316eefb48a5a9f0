/*
 * Carries out the thread system calls and decides which thread the EE runs. The calls take their
 * arguments from the EE, change a thread's status or its place in the priority schedule, and leave
 * the choice of what runs next to RescheduleThreads, which hands its pick to SwitchContext. A
 * thread's registers rest in a block at the top of its own stack, while its resume address stays
 * in its record. Schedule nodes hold thread ids and records hold node indexes, so the two have to
 * change together.
 */
#include <cstdio>
#include <cstring>
#include "mips/MIPSCpu.h"
#include "ps2/Ps2Const.h"
#include "ps2/os/PS2OS.h"
#include "ps2/os/PS2OS_Internal.h"

// Threads: creation and state changes, the schedule and the context switch.

using namespace PS2OSInternal;

namespace
{
	// A 32-bit value in a 128-bit register slot of a context, sign-extended
	// to 64 bits as the EE keeps it.
	void WriteContextRegister(uint8_t* context, unsigned int reg, uint32_t value)
	{
		// Only the low 8 bytes of the 16-byte slot are written. For example, 0x80001000 is stored
		// as the words 0x80001000 and 0xFFFFFFFF, while 0x00100000 gets a zero upper word.
		uint32_t words[2] = {value, (static_cast<int32_t>(value) < 0) ? 0xFFFFFFFF : 0};
		memcpy(context + 16 * reg, words, sizeof(words));
	}

	const char* GetThreadStatusText(uint32_t status)
	{
		switch(status)
		{
		case CPS2OS::THREAD_RUNNING:
			return "Running";
		case CPS2OS::THREAD_SUSPENDED:
			return "Suspended/Sleeping";
		case CPS2OS::THREAD_WAITING:
			return "Waiting";
		case CPS2OS::THREAD_ZOMBIE:
			return "Zombie";
		default:
			return "Unknown";
		}
	}
}

void CPS2OS::RemoveThreadNode(uint32_t id, const THREAD& thread)
{
	// The record's node index is guest memory: only a node that holds this
	// thread is taken out.
	auto node = static_cast<int32_t>(thread.scheduleNode);
	// A stored index of -1 stops at the first test, and an index that has passed to another thread
	// stops at the value test.
	if(node > 0 && static_cast<uint32_t>(node) < m_threadSchedule->GetCount() &&
	   m_threadSchedule->GetNode(node).value == id)
	{
		m_threadSchedule->Remove(node);
	}
}

void CPS2OS::CreateThread()
{
	const uint8_t* block = GetRamPointer(GetArgument(0), 24);
	if(block == nullptr)
	{
		SetReturn(~0U);
		return;
	}
	uint32_t parameters[6];
	memcpy(parameters, block, sizeof(parameters));
	uint32_t entry = parameters[1];
	uint32_t stack = parameters[2];
	uint32_t stackSize = parameters[3];
	uint32_t gp = parameters[4];
	uint32_t priority = parameters[5];

	uint32_t id = 0;
	// The lowest free slot becomes the id. The bound is tested before the record is read, and
	// reaching it means that the table is full.
	while(id < MAX_THREAD && GetThread(id)->inUse != 0)
	{
		id++;
	}
	// The context takes the top of the stack area, and the stack grows down from the context's
	// start. A stack at 0x100000 of 0x1000 bytes has its context end at 0x101000.
	uint32_t contextAddress = stack + stackSize - THREAD_CONTEXT_SIZE;
	uint8_t* context = GetRamPointer(contextAddress, THREAD_CONTEXT_SIZE);
	if(id == MAX_THREAD || context == nullptr)
	{
		SetReturn(~0U);
		return;
	}
	// The insertion comes after the other checks, so that a failed call leaves no node without a
	// record.
	int32_t node = m_threadSchedule->Insert(id, priority);
	if(node == -1)
	{
		SetReturn(~0U);
		return;
	}

	THREAD* thread = GetThread(id);
	thread->inUse = 1;
	thread->status = THREAD_SUSPENDED;
	thread->stackBase = stack;
	thread->resumeAddress = entry;
	thread->priority = priority;
	thread->heapEnd = GetThread(GetCurrentThreadId())->heapEnd;
	thread->semaphore = 0;
	thread->wakeUpCount = 0;
	thread->quota = THREAD_INITIAL_QUOTA;
	thread->stackSize = stackSize;
	thread->scheduleNode = static_cast<uint32_t>(node);
	thread->contextAddress = contextAddress;

	// Registers not set below start at 0, and so do the upper halves of those that are.
	memset(context, 0, THREAD_CONTEXT_SIZE);
	WriteContextRegister(context, REG_SP, contextAddress);
	WriteContextRegister(context, REG_FP, contextAddress);
	WriteContextRegister(context, REG_GP, gp);
	WriteContextRegister(context, REG_RA, BIOS_ADDRESS_THREADEPILOG);
	SetReturn(id);
}

void CPS2OS::DeleteThread()
{
	uint32_t id = GetArgument(0);
	THREAD* thread = GetThreadInUse(id);
	if(thread == nullptr)
	{
		SetReturn(~0U);
		return;
	}
	// Clearing inUse frees the id for the next CreateThread. The node has to go too, or the
	// schedule would hold that id twice once it is reused.
	RemoveThreadNode(id, *thread);
	thread->inUse = 0;
	SetReturn(0);
}

void CPS2OS::StartThread()
{
	uint32_t id = GetArgument(0);
	THREAD* thread = GetThreadInUse(id);
	uint8_t* context = (thread != nullptr) ? GetRamPointer(thread->contextAddress, THREAD_CONTEXT_SIZE) : nullptr;
	if(context == nullptr)
	{
		SetReturn(~0U);
		return;
	}
	// Nothing is switched here: the thread is now ready and runs when a later reschedule picks it.
	// Its argument waits in the saved a0 until LoadContext brings it in.
	thread->status = THREAD_RUNNING;
	WriteContextRegister(context, REG_A0, GetArgument(1));
	SetReturn(id);
}

void CPS2OS::ExitThread()
{
	// The record and its node stay until DeleteThread. The reschedule passes over the node because
	// of the new status.
	GetThread(GetCurrentThreadId())->status = THREAD_ZOMBIE;
	RescheduleThreads();
}

void CPS2OS::TerminateThread()
{
	THREAD* thread = GetThreadInUse(GetArgument(0));
	if(thread == nullptr)
	{
		SetReturn(~0U);
		return;
	}
	thread->status = THREAD_ZOMBIE;
	SetReturn(0);
}

void CPS2OS::ChangeThreadPriority()
{
	uint32_t id = GetArgument(0);
	uint32_t priority = GetArgument(1);
	THREAD* thread = GetThreadInUse(id);
	if(thread == nullptr)
	{
		SetReturn(~0U);
		return;
	}
	uint32_t oldPriority = thread->priority;
	thread->priority = priority;
	// The old node is removed while the record still names it. Overwriting the index first would
	// leave a second node for the same thread.
	RemoveThreadNode(id, *thread);
	thread->scheduleNode = static_cast<uint32_t>(m_threadSchedule->Insert(id, priority));
	// The result is set before the reschedule, because after a switch the live registers belong to
	// another thread.
	SetReturn(oldPriority);
	RescheduleThreads();
}

void CPS2OS::RotateThreadReadyQueue()
{
	uint32_t priority = GetArgument(0);
	SetReturn(priority);
	int32_t node =
	    m_threadSchedule->FindNode([&](const CPriorityList::NODE& entry) { return entry.weight == priority; });
	// Also when that thread is the current one: the reschedule moves the
	// first ready thread behind its equals.
	if(node != -1)
	{
		RescheduleThreads();
	}
}

void CPS2OS::GetThreadId()
{
	SetReturn(GetCurrentThreadId());
}

void CPS2OS::GetThreadStatus()
{
	THREAD* thread = GetThreadInUse(GetArgument(0));
	uint32_t blockAddress = GetArgument(1);
	// A block address of 0 asks for the status code alone; any other address has to lie in RAM.
	uint8_t* block = (blockAddress != 0) ? GetRamPointer(blockAddress, 28) : nullptr;
	if(thread == nullptr || (blockAddress != 0 && block == nullptr))
	{
		SetReturn(~0U);
		return;
	}
	uint32_t code = THREAD_CODE_DORMANT;
	if(thread->status == THREAD_RUNNING)
	{
		code = THREAD_CODE_RUNNING;
	}
	else if(thread->status == THREAD_WAITING)
	{
		code = THREAD_CODE_WAITING;
	}
	if(block != nullptr)
	{
		const std::pair<uint32_t, uint32_t> fields[] = {
		    {0, code}, {8, thread->stackBase}, {12, thread->stackSize}, {20, thread->priority}, {24, thread->priority},
		};
		for(const auto& field : fields)
		{
			memcpy(block + field.first, &field.second, 4);
		}
	}
	SetReturn(code);
}

void CPS2OS::SleepThread()
{
	THREAD* thread = GetThread(GetCurrentThreadId());
	if(thread->wakeUpCount != 0)
	{
		// An early wake-up is used up instead of sleeping. After two WakeupThread calls on a
		// running thread, its next two sleeps return at once and the third suspends it.
		thread->wakeUpCount--;
		return;
	}
	thread->status = THREAD_SUSPENDED;
	RescheduleThreads();
}

void CPS2OS::WakeupThread()
{
	THREAD* thread = GetThreadInUse(GetArgument(0));
	if(thread == nullptr)
	{
		return;
	}
	if(thread->status == THREAD_SUSPENDED)
	{
		thread->status = THREAD_RUNNING;
		RescheduleThreads();
	}
	else
	{
		thread->wakeUpCount++;
	}
}

void CPS2OS::InitMainThread()
{
	uint32_t stackAddress = GetArgument(1);
	uint32_t stackSize = GetArgument(2);
	// 0xFFFFFFFF puts the stack at the end of RAM. Otherwise 0x1F0000 with a size of 0x10000 gives
	// a top of 0x200000, and the base is derived from that top again.
	uint32_t top = (stackAddress == 0xFFFFFFFF) ? PS2::EE_RAM_SIZE : stackAddress + stackSize;
	uint32_t contextAddress = top - THREAD_CONTEXT_SIZE;
	if(GetRamPointer(contextAddress, THREAD_CONTEXT_SIZE) == nullptr)
	{
		SetReturn(~0U);
		return;
	}
	THREAD* thread = GetThread(MAIN_THREAD);
	// A second call replaces the main thread's node instead of adding one.
	if(thread->inUse != 0)
	{
		RemoveThreadNode(MAIN_THREAD, *thread);
	}
	thread->inUse = 1;
	thread->status = THREAD_RUNNING;
	thread->stackBase = top - stackSize;
	thread->priority = 0;
	thread->quota = THREAD_INITIAL_QUOTA;
	thread->scheduleNode = static_cast<uint32_t>(m_threadSchedule->Insert(MAIN_THREAD, 0));
	thread->contextAddress = contextAddress;
	SetCurrentThreadId(MAIN_THREAD);
	SetReturn(contextAddress);
}

void CPS2OS::InitHeap()
{
	uint32_t start = GetArgument(0);
	uint32_t size = GetArgument(1);
	THREAD* thread = GetThread(GetCurrentThreadId());
	// A size of 0xFFFFFFFF lets the heap run up to the bottom of the thread's stack. Otherwise a
	// start of 0x200000 and a size of 0x10000 end it at 0x210000.
	thread->heapEnd = (size == 0xFFFFFFFF) ? thread->stackBase : start + size;
	SetReturn(thread->heapEnd);
}

void CPS2OS::GetHeapEnd()
{
	SetReturn(GetThread(GetCurrentThreadId())->heapEnd);
}

void CPS2OS::RescheduleThreads()
{
	if((m_ee.state.cop0[COP0_STATUS] & STATUS_EXL) != 0 || !m_threadSchedule)
	{
		// No switch inside handlers.
		return;
	}
	CPriorityList& schedule = *m_threadSchedule;
	uint32_t current = GetCurrentThreadId();
	if(current != 0)
	{
		GetThread(current)->quota--;
	}

	auto isReadyThread = [this](uint32_t id)
	{
		const THREAD* thread = GetThread(id);
		return thread != nullptr && thread->status == THREAD_RUNNING;
	};

	bool quotaLeft = schedule.FindNode(
	                     [&](const CPriorityList::NODE& node) {
		                     // The quota is stored unsigned but can be counted below zero. Read as
		                     // signed, 0xFFFFFFFF is -1 and counts as spent.
		                     return isReadyThread(node.value) && static_cast<int32_t>(GetThread(node.value)->quota) > 0;
	                     }) != -1;
	if(!quotaLeft)
	{
		// The callback returns false for each node, which turns the search into a walk over the
		// whole schedule. Threads that are not ready get a new quota too.
		schedule.FindNode(
		    [&](const CPriorityList::NODE& node)
		    {
			    if(THREAD* thread = GetThread(node.value))
			    {
				    thread->quota = THREAD_INITIAL_QUOTA;
			    }
			    return false;
		    });
	}

	// The first ready node in schedule order wins. If A and B share a priority and A is in front,
	// A is chosen and goes behind B, so the next reschedule picks B.
	int32_t chosenNode = schedule.FindNode([&](const CPriorityList::NODE& node) { return isReadyThread(node.value); });
	if(chosenNode == -1)
	{
		// With no ready thread, thread 0 takes over.
		SwitchContext(0);
		return;
	}
	// Behind every thread of the same priority: equals take turns.
	uint32_t id = schedule.GetNode(chosenNode).value;
	THREAD* thread = GetThread(id);
	schedule.Remove(chosenNode);
	thread->scheduleNode = static_cast<uint32_t>(schedule.Insert(id, thread->priority));
	SwitchContext(id);
}

void CPS2OS::SwitchContext(uint32_t id)
{
	uint32_t current = GetCurrentThreadId();
	// The live registers already belong to this thread. Loading its context would bring back the
	// values from its last switch.
	if(id == current)
	{
		return;
	}
	THREAD* oldThread = GetThread(current);
	// The save has to come before LoadContext overwrites the registers. The pc goes into the
	// record because SaveContext does not store it.
	SaveContext(oldThread->contextAddress);
	oldThread->resumeAddress = m_ee.state.pc;

	SetCurrentThreadId(id);
	THREAD* newThread = GetThread(id);
	m_ee.state.pc = newThread->resumeAddress;
	LoadContext(newThread->contextAddress);
}

// Besides the general registers a context keeps the multiply units, SA and
// the FPU: HI, LO, HI1 and LO1 in the k0 and k1 slots, which are never
// switched; SA, FCR31 and the FPU accumulator in the r0 slot after its first
// word (thread 0's context starts at the current-thread word); the FPRs from
// offset 512.
void CPS2OS::SaveContext(uint32_t contextAddress) const
{
	uint8_t* context = GetRamPointer(contextAddress, THREAD_CONTEXT_SIZE);
	if(context == nullptr)
	{
		return;
	}
	const MIPSCPUSTATE& state = m_ee.state;
	for(unsigned int reg = 1; reg < 32; reg++)
	{
		if(reg != REG_K0 && reg != REG_K0 + 1)
		{
			memcpy(context + 16 * reg, &state.gpr[reg], 16);
		}
	}
	memcpy(context + CONTEXT_HI, state.hi, 8);
	memcpy(context + CONTEXT_LO, state.lo, 8);
	memcpy(context + CONTEXT_HI1, state.hi1, 8);
	memcpy(context + CONTEXT_LO1, state.lo1, 8);
	memcpy(context + CONTEXT_SA, &state.sa, 4);
	memcpy(context + CONTEXT_FCR31, &state.fcsr, 4);
	memcpy(context + CONTEXT_FPUACC, &state.fpuAcc, 4);
	for(unsigned int reg = 0; reg < 32; reg++)
	{
		memcpy(context + CONTEXT_FPR + 4 * reg, &state.fpr[reg].word, 4);
	}
}

void CPS2OS::LoadContext(uint32_t contextAddress)
{
	const uint8_t* context = GetRamPointer(contextAddress, THREAD_CONTEXT_SIZE);
	if(context == nullptr)
	{
		return;
	}
	MIPSCPUSTATE& state = m_ee.state;
	// This has to mirror SaveContext offset for offset, or a thread would resume with values in
	// the wrong registers.
	for(unsigned int reg = 1; reg < 32; reg++)
	{
		if(reg != REG_K0 && reg != REG_K0 + 1)
		{
			memcpy(&state.gpr[reg], context + 16 * reg, 16);
		}
	}
	memcpy(state.hi, context + CONTEXT_HI, 8);
	memcpy(state.lo, context + CONTEXT_LO, 8);
	memcpy(state.hi1, context + CONTEXT_HI1, 8);
	memcpy(state.lo1, context + CONTEXT_LO1, 8);
	memcpy(&state.sa, context + CONTEXT_SA, 4);
	memcpy(&state.fcsr, context + CONTEXT_FCR31, 4);
	memcpy(&state.fpuAcc, context + CONTEXT_FPUACC, 4);
	for(unsigned int reg = 0; reg < 32; reg++)
	{
		memcpy(&state.fpr[reg].word, context + CONTEXT_FPR + 4 * reg, 4);
	}
}

void CPS2OS::DumpThreadSchedule() const
{
	printf("Thread Schedule Information\r\n");
	printf("---------------------------\r\n");
	if(!m_threadSchedule)
	{
		return;
	}
	m_threadSchedule->FindNode(
	    [&](const CPriorityList::NODE& node)
	    {
		    const THREAD* thread = GetThread(node.value);
		    if(thread == nullptr)
		    {
			    return false;
		    }
		    // This is the saved RA, so for the current thread it dates from its last switch, as
		    // the resume address does. It prints as 0 if the context is not in RAM.
		    uint32_t ra = 0;
		    if(const uint8_t* context = GetRamPointer(thread->contextAddress, THREAD_CONTEXT_SIZE))
		    {
			    memcpy(&ra, context + 16 * REG_RA, 4);
		    }
		    printf("Status: %19s, ID: %.2i, Priority: %.2i, EPC: 0x%.8X, RA: 0x%.8X, WaitSema: %i.\r\n",
		           GetThreadStatusText(thread->status), static_cast<int>(node.value),
		           static_cast<int>(thread->priority), thread->resumeAddress, ra, static_cast<int>(thread->semaphore));
		    return false;
	    });
}
