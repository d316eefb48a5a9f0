#pragma once

#include <array>
#include <boost/signals2/signal.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include "framework/Stream.h"

class CELF;
class CElfFile;
class CIopBios;
class CGSHandler;
class CMIPSCpu;

// The EE kernel, emulated at a high level: boots executables into EE RAM,
// keeps the few pieces of kernel code that guest programs run in the BIOS
// memory, and serves system calls. Its tables live in EE RAM at fixed
// offsets, so save states carry them.
//
// PS2OS.cpp holds the boot half, PS2OS_Syscalls.cpp the system-call entry
// and the services, PS2OS_Threads.cpp, PS2OS_Semaphores.cpp and
// PS2OS_Interrupts.cpp the calls of their names, PS2OS_PriorityList.cpp the
// schedule.
class CPS2OS
{
public:
	enum THREAD_STATUS : uint32_t
	{
		THREAD_RUNNING = 1,
		THREAD_SUSPENDED = 2,
		THREAD_WAITING = 3,
		THREAD_ZOMBIE = 4,
	};

	// A thread record in EE RAM (a stored layout).
	struct THREAD
	{
		uint32_t inUse;
		uint32_t status;
		uint32_t contextAddress;
		uint32_t stackBase;
		uint32_t heapEnd;
		uint32_t resumeAddress;
		uint32_t priority;
		uint32_t semaphore;
		uint32_t wakeUpCount;
		uint32_t scheduleNode;
		uint32_t stackSize;
		uint32_t quota;
	};

	// An INTC or DMAC handler record in EE RAM (a stored layout).
	struct HANDLER
	{
		uint32_t inUse;
		uint32_t line;
		uint32_t address;
		uint32_t argument;
		uint32_t gp;
	};

	// A semaphore record in EE RAM (a stored layout).
	struct SEMAPHORE
	{
		uint32_t inUse;
		uint32_t count;
		uint32_t maxCount;
		uint32_t waitCount;
	};

	// A debug-channel record in EE RAM (a stored layout): the two words of
	// the open call's block; the second is the channel's buffer descriptor.
	struct DECI2HANDLER
	{
		uint32_t inUse;
		uint32_t device;
		uint32_t bufferAddress;
	};

	// The thread schedule: a list ordered by weight (priority) whose nodes
	// lie in EE RAM. Node 0 is the head. The guest can write the nodes, so
	// every index read back is checked and walks stop after as many steps
	// as there are nodes.
	class CPriorityList
	{
	public:
		struct NODE
		{
			uint32_t value;
			uint32_t weight;
			int32_t next;
			uint32_t inUse;
		};

		enum
		{
			NODE_COUNT = 512,
		};

		// Zeroes the nodes and sets up the head.
		CPriorityList(NODE* nodes, unsigned int count);

		CPriorityList(const CPriorityList&) = delete;
		CPriorityList& operator=(const CPriorityList&) = delete;

		// The new node's index, or -1 when every node is taken.
		int32_t Insert(uint32_t value, uint32_t weight);
		void Remove(int32_t index);
		int32_t AllocateNode();

		// The node after the head, then the one after index; -1 at the end.
		int32_t GetFirst() const;
		int32_t GetNext(int32_t index) const;
		const NODE& GetNode(int32_t index) const;
		unsigned int GetCount() const;

		// The first node, in list order, that the predicate accepts, or -1.
		// The walk ends after as many steps as there are nodes, so a cycle
		// the guest wrote into the links can't hang it.
		template <typename Predicate> int32_t FindNode(Predicate&& predicate) const
		{
			int32_t node = GetFirst();
			for(unsigned int step = 0; node != -1 && step < m_count; step++)
			{
				if(predicate(m_nodes[node]))
				{
					return node;
				}
				node = GetNext(node);
			}
			return -1;
		}

	private:
		bool IsValidLink(int32_t index) const;

		NODE* m_nodes;
		unsigned int m_count;
	};

	typedef boost::signals2::signal<void()> ExecutableSignal;

	enum : uint32_t
	{
		BIOS_ADDRESS_BASE = 0x1FC00000,
		BIOS_ADDRESS_REEXCPT = 0x1FC00004,
		BIOS_ADDRESS_CUSTOMSYSCALL = 0x1FC00100,
		BIOS_ADDRESS_INTERRUPT = 0x1FC00200,
		// The interrupt entry's final ERET.
		BIOS_ADDRESS_INTERRUPT_RETURN = 0x1FC003B8,
		BIOS_ADDRESS_DMACHANDLER = 0x1FC01000,
		BIOS_ADDRESS_INTCHANDLER = 0x1FC02000,
		BIOS_ADDRESS_THREADEPILOG = 0x1FC03000,
		BIOS_ADDRESS_IDLETHREAD = 0x1FC03100,
		BIOS_ADDRESS_IDLETHREAD_END = 0x1FC03110,

		RAM_CURRENTTHREAD = 0x00000,
		RAM_DECI2HANDLERS = 0x08000,
		RAM_INTCHANDLERS = 0x0A000,
		RAM_DMACHANDLERS = 0x0C000,
		RAM_SEMAPHORES = 0x0E000,
		RAM_SYSCALLTABLE = 0x10000,
		RAM_THREADS = 0x11000,
		RAM_SCHEDULE = 0x30000,
		// HI, LO, HI1, LO1 and SA of the code an interrupt stopped, below the
		// interrupt entry's save area.
		RAM_INTERRUPTED_STATE = 0x2FD00,
		INTERRUPTED_STATE_SIZE = 36,

		MAIN_THREAD = 1,
		MAX_THREAD = 256,
		MAX_SEMAPHORE = 255,
		MAX_HANDLER = 128,
		// The dispatchers scan records 0-126 only; the table holds 128.
		MAX_DISPATCHED_HANDLER = 127,
		MAX_DECI2HANDLER = 31,
		THREAD_CONTEXT_SIZE = 672,
		THREAD_INITIAL_QUOTA = 15,

		// Where a thread context keeps what isn't a general register.
		CONTEXT_SA = 4,
		CONTEXT_FCR31 = 8,
		CONTEXT_FPUACC = 12,
		CONTEXT_HI = 416,
		CONTEXT_LO = 424,
		CONTEXT_HI1 = 432,
		CONTEXT_LO1 = 440,
		CONTEXT_FPR = 512,

		// What GetThreadStatus reports.
		THREAD_CODE_RUNNING = 0x01,
		THREAD_CODE_WAITING = 0x04,
		THREAD_CODE_DORMANT = 0x10,

		SYSCALL_RESCHEDULE = 0x666,
		SYSCALL_COUNT = 128,
	};

	CPS2OS(CMIPSCpu& ee, uint8_t* ram, uint8_t* bios, CGSHandler** gs);
	virtual ~CPS2OS();

	CPS2OS(const CPS2OS&) = delete;
	CPS2OS& operator=(const CPS2OS&) = delete;

	// After the machine cleared the memories and the CPU state.
	void Initialize();
	// Before the machine clears anything: drops the executable (raising
	// OnExecutableUnloading) and the schedule.
	void Release();

	// The path is UTF-8; the executable name is its last element.
	void BootFromFile(const char* path);
	// Boots what the BOOT2 line of "cdrom0:SYSTEM.CNF" names, through the
	// IOP's file manager; throws when there is nothing to boot, and passes
	// on why a boot file isn't an executable.
	void BootFromCdrom();
	// The IOP kernel whose ioman reaches the devices; not owned.
	void SetIopBios(CIopBios* iopBios);
	// Checks and loads an executable; a failed check leaves the previous
	// one, its name and guest memory as they were.
	void LoadElf(Framework::CStream& stream, const char* name);

	const CELF* GetElf() const;
	const std::string& GetExecutableName() const;

	void HandleSyscall();
	void RescheduleThreads();

	// The interrupt entry's handlers multiply, which writes HI and LO: the
	// machine keeps the interrupted code's multiply state and SA when it
	// enters the entry, and puts them back at the entry's final ERET.
	void SaveInterruptedState();
	void RestoreInterruptedState();

	// Console dumps for the debugger (run while the machine is paused).
	void DumpThreadSchedule() const;
	void DumpIntcHandlers() const;
	void DumpDmacHandlers() const;

	// The EE's address translator (called from generated code).
	static uint32_t TranslateAddress(CMIPSCpu* context, uint32_t highWord, uint32_t address);
	// Makes TranslateAddress the context's translator, with the windows it
	// is made of, so that generated loads and stores compute it inline.
	static void InstallAddressTranslator(CMIPSCpu& context);

	ExecutableSignal OnExecutableChange;
	ExecutableSignal OnExecutableUnloading;

private:
	void LoadExecutable();
	void ApplyPatches();
	void WriteKernelCode();
	void WriteBiosWords(uint32_t address, const uint32_t* words, size_t count);
	typedef void (*SyscallHandler)(CPS2OS& os);
	typedef std::array<SyscallHandler, SYSCALL_COUNT> SyscallTable;
	static const SyscallTable& GetSyscallTable();

	void UnknownSyscall(uint32_t number);
	void SwitchContext(uint32_t id);
	void SaveContext(uint32_t contextAddress) const;
	void LoadContext(uint32_t contextAddress);

	// System calls (the numbers are in PS2OS.cpp's table). Arguments come
	// from a0-a3, results go to v0 through SetReturn.
	void RemoveThreadNode(uint32_t id, const THREAD& thread);

	void SetCrtMode();
	void AddIntcHandler();
	void RemoveIntcHandler();
	void AddDmacHandler();
	void RemoveDmacHandler();
	void EnableIntc();
	void DisableIntc();
	void EnableDmac();
	void DisableDmac();
	void CreateThread();
	void DeleteThread();
	void StartThread();
	void ExitThread();
	void TerminateThread();
	void ChangeThreadPriority();
	void RotateThreadReadyQueue();
	void GetThreadId();
	void GetThreadStatus();
	void SleepThread();
	void WakeupThread();
	void InitMainThread();
	void InitHeap();
	void GetHeapEnd();
	void CreateSemaphore();
	void DeleteSemaphore();
	void SignalSemaphore(bool reschedule);
	void WaitSemaphore();
	void PollSemaphore();
	void GetSemaphoreStatus();
	void GsPutImr();
	void SetVSyncFlag();
	void SetSyscall();
	void Deci2Call();
	void GetMemorySize();

	uint32_t GetArgument(unsigned int index) const;
	// The low word of v0, and its sign in the high word.
	void SetReturn(uint32_t value);
	void AddHandler(uint32_t tableOffset);
	void DumpHandlers(uint32_t tableOffset, const char* title, const char* kind) const;
	void Deci2Send(uint32_t id);
	void WriteConsole(uint32_t address, uint32_t size);

	// Guest pointers: the kernel-segment bits are dropped and the whole
	// range must lie inside EE RAM; nullptr otherwise.
	uint8_t* GetRamPointer(uint32_t address, uint32_t size) const;
	// Records by id; nullptr for an id outside the table.
	THREAD* GetThread(uint32_t id) const;
	THREAD* GetThreadInUse(uint32_t id) const;
	SEMAPHORE* GetSemaphore(uint32_t id) const;
	SEMAPHORE* GetSemaphoreInUse(uint32_t id) const;
	HANDLER* GetHandler(uint32_t tableOffset, uint32_t id) const;
	DECI2HANDLER* GetDeci2Handler(uint32_t id) const;
	uint32_t GetCurrentThreadId() const;
	void SetCurrentThreadId(uint32_t id);

	std::unique_ptr<CElfFile> m_elf;
	CMIPSCpu& m_ee;
	std::unique_ptr<CPriorityList> m_threadSchedule;
	std::string m_executableName;
	uint8_t* m_ram;
	uint8_t* m_bios;
	CGSHandler** m_gs;
	CIopBios* m_iopBios = nullptr;
};

static_assert(sizeof(CPS2OS::THREAD) == 48);
static_assert(offsetof(CPS2OS::THREAD, status) == 4);
static_assert(offsetof(CPS2OS::THREAD, contextAddress) == 8);
static_assert(offsetof(CPS2OS::THREAD, resumeAddress) == 20);
static_assert(offsetof(CPS2OS::THREAD, priority) == 24);
static_assert(offsetof(CPS2OS::THREAD, scheduleNode) == 36);
static_assert(offsetof(CPS2OS::THREAD, quota) == 44);
static_assert(sizeof(CPS2OS::HANDLER) == 20);
static_assert(offsetof(CPS2OS::HANDLER, address) == 8);
static_assert(offsetof(CPS2OS::HANDLER, gp) == 16);
static_assert(sizeof(CPS2OS::SEMAPHORE) == 16);
static_assert(offsetof(CPS2OS::SEMAPHORE, waitCount) == 12);
static_assert(sizeof(CPS2OS::DECI2HANDLER) == 12);
static_assert(offsetof(CPS2OS::DECI2HANDLER, bufferAddress) == 8);
static_assert(CPS2OS::RAM_DECI2HANDLERS + CPS2OS::MAX_DECI2HANDLER * sizeof(CPS2OS::DECI2HANDLER) <=
              CPS2OS::RAM_INTCHANDLERS);
static_assert(CPS2OS::RAM_INTCHANDLERS + CPS2OS::MAX_HANDLER * sizeof(CPS2OS::HANDLER) <= CPS2OS::RAM_DMACHANDLERS);
static_assert(CPS2OS::RAM_DMACHANDLERS + CPS2OS::MAX_HANDLER * sizeof(CPS2OS::HANDLER) <= CPS2OS::RAM_SEMAPHORES);
static_assert(CPS2OS::RAM_SEMAPHORES + CPS2OS::MAX_SEMAPHORE * sizeof(CPS2OS::SEMAPHORE) <= CPS2OS::RAM_SYSCALLTABLE);
static_assert(CPS2OS::RAM_SYSCALLTABLE + CPS2OS::SYSCALL_COUNT * 4 <= CPS2OS::RAM_THREADS);
static_assert(CPS2OS::RAM_THREADS + CPS2OS::MAX_THREAD * sizeof(CPS2OS::THREAD) <= CPS2OS::RAM_INTERRUPTED_STATE);
static_assert(CPS2OS::RAM_INTERRUPTED_STATE + CPS2OS::INTERRUPTED_STATE_SIZE <= CPS2OS::RAM_SCHEDULE - 0x204);
static_assert(sizeof(CPS2OS::CPriorityList::NODE) == 16);
static_assert(offsetof(CPS2OS::CPriorityList::NODE, next) == 8);
