#pragma once

#include <boost/signals2/signal.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include "framework/Stream.h"

class CELF;
class CElfFile;
class CGSHandler;
class CMIPSCpu;

// The EE kernel, emulated at a high level: boots executables into EE RAM,
// keeps the few pieces of kernel code that guest programs run in the BIOS
// memory, and serves system calls. Its tables live in EE RAM at fixed
// offsets, so save states carry them.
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
		BIOS_ADDRESS_DMACHANDLER = 0x1FC01000,
		BIOS_ADDRESS_INTCHANDLER = 0x1FC02000,
		BIOS_ADDRESS_THREADEPILOG = 0x1FC03000,
		BIOS_ADDRESS_IDLETHREAD = 0x1FC03100,
		BIOS_ADDRESS_IDLETHREAD_END = 0x1FC03110,

		RAM_CURRENTTHREAD = 0x00000,
		RAM_SYSCALLTABLE = 0x10000,
		RAM_THREADS = 0x11000,
		RAM_SCHEDULE = 0x30000,

		MAX_THREAD = 256,
		THREAD_CONTEXT_SIZE = 672,
		THREAD_INITIAL_QUOTA = 15,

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
	// Boots what "cdrom0:SYSTEM.CNF" names; throws when there is nothing to
	// boot.
	void BootFromCdrom();
	// Checks and loads an executable; a failed check leaves the previous
	// one, its name and guest memory as they were.
	void LoadElf(Framework::CStream& stream, const char* name);

	const CELF* GetElf() const;
	const std::string& GetExecutableName() const;

	void HandleSyscall();
	void RescheduleThreads();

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
	void UnknownSyscall(uint32_t number);
	void SwitchContext(uint32_t id);

	THREAD* GetThread(uint32_t id) const;
	uint32_t GetCurrentThreadId() const;
	void SetCurrentThreadId(uint32_t id);

	std::unique_ptr<CElfFile> m_elf;
	CMIPSCpu& m_ee;
	std::unique_ptr<CPriorityList> m_threadSchedule;
	std::string m_executableName;
	uint8_t* m_ram;
	uint8_t* m_bios;
	CGSHandler** m_gs;
};

static_assert(sizeof(CPS2OS::THREAD) == 48);
static_assert(offsetof(CPS2OS::THREAD, status) == 4);
static_assert(offsetof(CPS2OS::THREAD, contextAddress) == 8);
static_assert(offsetof(CPS2OS::THREAD, resumeAddress) == 20);
static_assert(offsetof(CPS2OS::THREAD, priority) == 24);
static_assert(offsetof(CPS2OS::THREAD, scheduleNode) == 36);
static_assert(offsetof(CPS2OS::THREAD, quota) == 44);
static_assert(sizeof(CPS2OS::CPriorityList::NODE) == 16);
static_assert(offsetof(CPS2OS::CPriorityList::NODE, next) == 8);
