#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "iop/bios/BiosBase.h"

class CELF;
class CMIPSCpu;
class CMipsExecutor;

namespace Framework
{
	class CConfig;
}

namespace Iop
{
	class CCdvdfsv;
	class CCdvdman;
	class CDynamic;
	class CFileIo;
	class CIoman;
	class CModload;
	class CModule;
	class CSifCmd;
	class CSifMan;
	class CStdio;
	class CSysmem;
	class CDbcMan;
	class CMcServ;
	class CPadMan;
}

// The IOP's operating system at a high level: threads, semaphores and
// interrupt handlers kept in records in IOP RAM, the host modules that
// guest code calls through import stubs, and the module list.
//
// IopBios.cpp holds the reset, the exception entry, the module calls, the
// state and the debug tags; IopBios_Threads.cpp the threads and the
// schedule; IopBios_Semaphores.cpp and IopBios_Interrupts.cpp the calls of
// their names.
class CIopBios : public Iop::CBiosBase
{
public:
	// A thread record (a stored layout). HI and LO ride in the k0 and k1
	// slots, which the context leaves free.
	struct THREADCONTEXT
	{
		uint32_t gpr[32];
		uint32_t epc;
		uint32_t delayJump;
	};

	struct THREAD
	{
		uint32_t inUse;
		uint32_t id;
		uint32_t priority;
		THREADCONTEXT context;
		uint32_t status;
		uint32_t waitSemaphore;
		uint32_t wakeupCount;
		uint32_t stackBase;
		uint32_t stackSize;
		uint32_t nextThreadId;
		uint32_t unused;
		uint32_t wakeTimeLow;
		uint32_t wakeTimeHigh;
	};

	struct SEMAPHORE
	{
		uint32_t inUse;
		uint32_t id;
		uint32_t count;
		uint32_t maxCount;
		uint32_t waitCount;
	};

	struct INTRHANDLER
	{
		uint32_t inUse;
		uint32_t line;
		uint32_t mode;
		uint32_t handler;
		uint32_t arg;
	};

	enum THREAD_STATUS : uint32_t
	{
		THREAD_STATUS_DORMANT = 1,
		THREAD_STATUS_RUNNING = 2,
		THREAD_STATUS_SLEEPING = 3,
		THREAD_STATUS_WAITING = 5,
	};

	enum : uint32_t
	{
		RAM_SIZE = 0x200000,
		CLOCK_FREQUENCY = 33868800,

		RUNNING_LIST_HEAD_ADDRESS = 0x0010,
		CURRENT_THREAD_ID_ADDRESS = 0x0018,
		CURRENT_TIME_ADDRESS = 0x0020,
		THREAD_FINISH_ADDRESS = 0x0110,
		RETURN_FROM_EXCEPTION_ADDRESS = 0x0118,
		IDLE_FUNCTION_ADDRESS = 0x0120,
		THREAD_BASE_ADDRESS = 0x0210,
		SEMAPHORE_BASE_ADDRESS = 0x3010,
		INTRHANDLER_BASE_ADDRESS = 0x3510,

		MAX_THREAD = 64,
		MAX_SEMAPHORE = 64,
		MAX_INTRHANDLER = 32,

		INITIAL_TIME = 0x0BE00000,
		SIF_DMA_BUFFER_SIZE = 4096,
		DEFAULT_STACK_SIZE = 0x4000,

		SYSCALL_THREAD_FINISH = 0x666,
		SYSCALL_RETURN_FROM_EXCEPTION = 0x667,
		SYSCALL_IDLE = 0x668,

		IMPORT_TABLE_HEAD = 0x41E00000,
		// The longest walk back from a module-call trap to its table's head.
		MAX_IMPORT_TABLE_WALK = 0x1000,

		INVALID_ID = ~0U,
	};

	typedef std::map<std::string, std::unique_ptr<Iop::CModule>> ModuleMap;

	// Neither is owned; no modules exist before the first reset.
	CIopBios(CMIPSCpu& cpu, uint8_t* ram);
	~CIopBios() override;

	CIopBios(const CIopBios&) = delete;
	CIopBios& operator=(const CIopBios&) = delete;

	// After the IOP subsystem has cleared RAM and the CPU state. Takes
	// ownership of the SIF manager; without one a null manager is made.
	void Reset(Iop::CSifMan* sifMan = nullptr);
	// The IOP's block cache, whose blocks loaded code clears; none in
	// host-only tests.
	void SetCodeCache(CMipsExecutor* executor);
	// Host code wrote guest code or data at [address, address + size).
	void InvalidateCode(uint32_t address, uint32_t size);
	// The preference store the modules read (ioman's standard-output log,
	// its devices' folders); none by default. Not owned.
	void SetConfig(Framework::CConfig* config);

	void HandleException() override;
	void HandleInterrupt() override;
	void CountTicks(uint32_t ticks) override;
	bool IsIdle() override;

	void SaveState(Framework::CZipArchiveWriter& archive) override;
	void LoadState(Framework::CZipArchiveReader& archive) override;
	void SaveDebugTags(Framework::Xml::CNode& tagsNode) override;
	void LoadDebugTags(Framework::Xml::CNode& tagsNode) override;
	MipsModuleList GetModuleList() override;
	std::vector<std::string> GetStateMemberNames() const override;

	// Takes ownership; a module of the same id is replaced.
	void RegisterModule(Iop::CModule* module);
	Iop::CModule* FindModule(const std::string& id) const;
	Iop::CSysmem* GetSysmem() const;
	Iop::CStdio* GetStdio() const;
	Iop::CCdvdman* GetCdvdman() const;
	Iop::CCdvdfsv* GetCdvdfsv() const;
	Iop::CIoman* GetIoman() const;
	Iop::CFileIo* GetFileIo() const;
	Iop::CSifMan* GetSifman() const;
	Iop::CSifCmd* GetSifcmd() const;
	Iop::CModload* GetModload() const;

	// Module loading. Failures are std::runtime_error; a failed load
	// leaves no block allocated and nothing listed.
	struct PROGRAMINFO
	{
		uint32_t entry = 0;
		uint32_t begin = 0;
		uint32_t end = 0;
	};
	void LoadAndStartModule(const char* path, const char* args, uint32_t argsLength);
	void LoadAndStartModuleFromMemory(uint32_t address);
	void LoadModule(const CELF& elf, const char* path, const char* args, uint32_t argsLength);
	PROGRAMINFO LoadProgram(const CELF& elf);
	// Patches image, a copy of the ELF's file bytes, for a load at base.
	static void RelocateElf(const CELF& elf, uint8_t* image, uint32_t base);
	// Paths of the console's ROM modules, which the host modules stand in for.
	static bool IsRomModulePath(const std::string& path);

	// An export table registered by guest code (loadcore's
	// RegisterLibraryEntries), served as a module by its library name.
	void RegisterDynamicModule(uint32_t exportTableAddress);
	void DeleteDynamicModules();
	Iop::CDbcMan* GetDbcman() const;
	Iop::CMcServ* GetMcserv() const;
	Iop::CPadMan* GetPadman() const;

	// Services of the modules. Those that act on the current thread answer
	// INVALID_ID when none is current (inside an interrupt handler), and
	// those given an id whose record isn't in use answer INVALID_ID; both
	// change nothing then.
	uint32_t CreateThread(uint32_t entry, uint32_t priority, uint32_t stackSize);
	uint32_t StartThread(uint32_t id, const uint32_t* argument = nullptr);
	uint32_t DeleteThread(uint32_t id);
	uint32_t DelayThread(uint32_t microseconds);
	uint32_t SleepThread();
	uint32_t WakeupThread(uint32_t id, bool inInterrupt);
	uint32_t GetCurrentThreadId() const;
	uint64_t GetCurrentTime() const;
	uint64_t MicroSecToClock(uint32_t microseconds) const;

	uint32_t CreateSemaphore(uint32_t initialCount, uint32_t maxCount);
	uint32_t DeleteSemaphore(uint32_t id);
	uint32_t SignalSemaphore(uint32_t id, bool inInterrupt);
	uint32_t WaitSemaphore(uint32_t id);

	bool RegisterIntrHandler(uint32_t line, uint32_t mode, uint32_t handler, uint32_t arg);
	// Frees the first handler of the line; false when there is none.
	bool ReleaseIntrHandler(uint32_t line);
	uint32_t FindIntrHandler(uint32_t line) const;

	void Reschedule();
	// Through the CPU's memory map, to the terminator; bytes below 0x10 are
	// left out.
	std::string ReadString(uint32_t address) const;

	// Records by id; null unless the id names a record in use.
	THREAD* GetThread(uint32_t id) const;
	SEMAPHORE* GetSemaphore(uint32_t id) const;
	INTRHANDLER* GetIntrHandler(uint32_t id) const;

private:
	void ClearModules();
	void WriteStubs();
	// The one place module files are opened.
	std::vector<uint8_t> ReadModuleFile(const char* path);
	uint32_t BuildArguments(uint32_t threadId, const char* path, const char* args, uint32_t argsLength);
	void InvokeModule();
	void ReturnFromException();
	void LeaveException();

	void SetCurrentThreadId(uint32_t id);
	void SetCurrentTime(uint64_t time);
	uint32_t GetRunningListHead() const;
	void SetRunningListHead(uint32_t id);
	THREAD* GetThreadRecord(uint32_t id) const;
	void SaveThreadContext(THREAD& thread, uint32_t resumePc);
	void LoadThreadContext(const THREAD& thread);
	void LinkThread(uint32_t id);
	void UnlinkThread(uint32_t id);
	uint32_t GetNextReadyThread() const;

	CMIPSCpu& m_cpu;
	uint8_t* m_ram;
	bool m_rescheduleNeeded = false;
	ModuleMap m_modules;
	MipsModuleList m_moduleTags;
	Iop::CStdio* m_stdio = nullptr;
	Iop::CSifCmd* m_sifCmd = nullptr;
	Iop::CSysmem* m_sysmem = nullptr;
	Iop::CCdvdman* m_cdvdman = nullptr;
	Iop::CCdvdfsv* m_cdvdfsv = nullptr;
	Iop::CSifMan* m_sifMan = nullptr;
	Iop::CModload* m_modload = nullptr;
	// Also in the module map, which owns them.
	std::vector<Iop::CDynamic*> m_dynamicModules;
	// Replaced modules that others may still point into, kept to the reset.
	std::vector<std::unique_ptr<Iop::CModule>> m_retiredModules;
	CMipsExecutor* m_codeCache = nullptr;
	Iop::CDbcMan* m_dbcman = nullptr;
	Iop::CMcServ* m_mcserv = nullptr;
	Iop::CPadMan* m_padman = nullptr;
	// libsd's answers go on from one reset to the next.
	uint32_t m_libsdCounter = 0;
	Iop::CIoman* m_ioman = nullptr;
	Iop::CFileIo* m_fileIo = nullptr;
	Framework::CConfig* m_config = nullptr;
};

static_assert(sizeof(CIopBios::THREADCONTEXT) == 0x88);
static_assert(sizeof(CIopBios::THREAD) == 184);
static_assert(offsetof(CIopBios::THREAD, id) == 0x04);
static_assert(offsetof(CIopBios::THREAD, priority) == 0x08);
static_assert(offsetof(CIopBios::THREAD, context) == 0x0C);
static_assert(offsetof(CIopBios::THREAD, context.gpr[26]) == 0x74);
static_assert(offsetof(CIopBios::THREAD, context.gpr[27]) == 0x78);
static_assert(offsetof(CIopBios::THREAD, context.epc) == 0x8C);
static_assert(offsetof(CIopBios::THREAD, context.delayJump) == 0x90);
static_assert(offsetof(CIopBios::THREAD, status) == 0x94);
static_assert(offsetof(CIopBios::THREAD, waitSemaphore) == 0x98);
static_assert(offsetof(CIopBios::THREAD, wakeupCount) == 0x9C);
static_assert(offsetof(CIopBios::THREAD, stackBase) == 0xA0);
static_assert(offsetof(CIopBios::THREAD, stackSize) == 0xA4);
static_assert(offsetof(CIopBios::THREAD, nextThreadId) == 0xA8);
static_assert(offsetof(CIopBios::THREAD, unused) == 0xAC);
static_assert(offsetof(CIopBios::THREAD, wakeTimeLow) == 0xB0);
static_assert(offsetof(CIopBios::THREAD, wakeTimeHigh) == 0xB4);
static_assert(sizeof(CIopBios::SEMAPHORE) == 20);
static_assert(offsetof(CIopBios::SEMAPHORE, count) == 8);
static_assert(offsetof(CIopBios::SEMAPHORE, maxCount) == 12);
static_assert(offsetof(CIopBios::SEMAPHORE, waitCount) == 16);
static_assert(sizeof(CIopBios::INTRHANDLER) == 20);
static_assert(offsetof(CIopBios::INTRHANDLER, line) == 4);
static_assert(offsetof(CIopBios::INTRHANDLER, mode) == 8);
static_assert(offsetof(CIopBios::INTRHANDLER, handler) == 12);
static_assert(offsetof(CIopBios::INTRHANDLER, arg) == 16);
static_assert(CIopBios::THREAD_BASE_ADDRESS + CIopBios::MAX_THREAD * sizeof(CIopBios::THREAD) ==
              CIopBios::SEMAPHORE_BASE_ADDRESS);
static_assert(CIopBios::SEMAPHORE_BASE_ADDRESS + CIopBios::MAX_SEMAPHORE * sizeof(CIopBios::SEMAPHORE) <=
              CIopBios::INTRHANDLER_BASE_ADDRESS);
static_assert(CIopBios::INTRHANDLER_BASE_ADDRESS + CIopBios::MAX_INTRHANDLER * sizeof(CIopBios::INTRHANDLER) <= 0x3790);
