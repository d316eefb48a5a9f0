#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <boost/signals2.hpp>
#include "mips/COP_FPU.h"
#include "mips/COP_SCU.h"
#include "mips/MA_EE.h"
#include "mips/MIPSCpu.h"
#include "mips/MipsExecutor.h"
#include "framework/MailBox.h"
#include "iop/SubSystem.h"
#include "iop/bios/IopBios.h"
#include "ps2/PadHandler.h"
#include "ps2/VirtualMachine.h"
#include "ps2/disc/ISO9660.h"
#include "ps2/ee/DMAC.h"
#include "ps2/ee/GIF.h"
#include "ps2/ee/INTC.h"
#include "ps2/ee/Timer.h"
#include "ps2/ee/VIF.h"
#include "ps2/vu/COP_VU.h"
#include "ps2/vu/MA_VU.h"
#include "ps2/vu/VuExecutor.h"
#include "ps2/ipu/IPU.h"

class CGSHandler;
class CPS2OS;

namespace Framework
{
	class CZipArchiveReader;
	class CZipArchiveWriter;
}

// The emulated console: its memories, the EE side CPU contexts and
// peripherals, the IOP side, the EE kernel, the GS and pad handlers, and the
// emulation thread that runs it all. Heap-allocate it: the CPU contexts
// inside must lie on 16-byte boundaries.
//
// PS2VM.cpp holds the life cycle and the emulation loop, PS2VM_Io.cpp the
// address spaces and the I/O dispatch, PS2VM_State.cpp save states,
// PS2VM_Tags.cpp the debug-tag files and PS2VM_Cdrom0.cpp the disc mount.
class alignas(16) CPS2VM : public CVirtualMachine
{
public:
	typedef std::function<CGSHandler*()> GSHandlerFactory;
	typedef CPadHandler::FactoryFunction PadHandlerFactory;

	enum PASS_RESULT
	{
		PASS_RAN,
		PASS_PAUSED,
		PASS_ENDED,
	};

	enum : uint32_t
	{
		VBLANK_TICKS = 0x78000,    // 491,520 EE cycles
		ONSCREEN_TICKS = 0x438000, // 4,423,680 EE cycles
		EE_QUOTA = 5000,
		VU1_QUOTA = 5000,
		IDLE_BLOCK_REPEATS = 5000,
		IDLE_PENALTY = 50000,
		COUNT_PER_INSTRUCTION = 100,
		MAX_FRAMESKIP = 10,
	};

	CPS2VM();
	~CPS2VM() override;

	CPS2VM(const CPS2VM&) = delete;
	CPS2VM& operator=(const CPS2VM&) = delete;

	// Builds the address spaces, resets and starts the emulation thread.
	void Initialize();
	// Stops the thread for good and frees the memories.
	void Destroy();
	// Everything Initialize does but starting the thread: the caller then
	// runs the machine itself, pass by pass (tests, benchmarks).
	void CreateVM();
	// Pauses, then resets every component on the calling thread.
	void Reset();

	STATUS GetStatus() const override;
	void Pause() override;
	void Resume() override;
	void StepEe();
	void StepIop();
	void StepVu1();

	// One pass of the emulation loop. A failure inside it doesn't leave it:
	// it is printed, the machine pauses and both signals are raised.
	PASS_RESULT RunPass();

	// The factories run on the emulation thread; nothing happens when a
	// handler exists already.
	void CreateGSHandler(const GSHandlerFactory& factory);
	void DestroyGSHandler();
	void CreatePadHandler(const PadHandlerFactory& factory);
	void DestroyPadHandler();

	// Save states: a zip archive (path in UTF-8) of every memory and register
	// of the machine, saved or loaded on the emulation thread between two
	// passes (the caller waits). 0 on success, 1 on failure. A failed save leaves a
	// file already at path as it was. A failed load leaves the machine as it
	// was, unless the archive let it down only after memory had been
	// replaced: then the machine is paused with its block caches cleared.
	uint32_t SaveState(const char* path);
	uint32_t LoadState(const char* path);

	// cdrom0: the disc image at path (UTF-8). A name ending in ".isz" (any
	// case) is a compressed image, one beginning with a backslash a drive
	// (\\.\E: reads drive E), anything else a plain image. A failure is
	// printed and leaves nothing mounted; an empty path mounts nothing. The
	// path goes to "ps2.cdrom0.path" in every case. Mount only what is
	// unmounted, with the machine paused or not yet running.
	void MountCdrom0(const std::string& path);
	void UnmountCdrom0();
	// Unmounts, then mounts the path "ps2.cdrom0.path" holds.
	void MountCdrom0FromPreference();
	// The mounted image, or null.
	CISO9660* GetCdrom0() const;

	// Files "./tags/" + name + ".tags.xml"; failures are silent.
	void LoadDebugTags(const char* executableName);
	void SaveDebugTags(const char* executableName);
	// The name is made safe for a file name first.
	static std::filesystem::path MakeTagsFilePath(const char* executableName);

	// The slot of the GS handler's new-frame signal (frame skip).
	void OnNewFrame();
	void SetFrameSkip(uint32_t frameSkip);
	uint32_t GetFrameSkip() const;
	uint32_t GetFrameCounter() const;
	// Whether the frame being drawn now is shown (the last OnNewFrame's
	// decision; true after a reset).
	bool IsDrawingEnabled() const;

	uint32_t IOPortReadHandler(uint32_t address);
	uint32_t IOPortWriteHandler(uint32_t address, uint32_t value);
	uint32_t Vu0IOPortReadHandler(uint32_t address);
	uint32_t Vu1IOPortReadHandler(uint32_t address);
	uint32_t Vu1IOPortWriteHandler(uint32_t address, uint32_t value);

	uint8_t* GetRam() const;
	uint8_t* GetBios() const;
	uint8_t* GetScratchPad() const;
	uint8_t* GetVuMem0() const;
	uint8_t* GetMicroMem0() const;
	uint8_t* GetVuMem1() const;
	uint8_t* GetMicroMem1() const;
	CMIPSCpu& GetEeContext();
	CMIPSCpu& GetVu0Context();
	CMIPSCpu& GetVu1Context();
	CMipsExecutor& GetEeExecutor();
	// The vector units' block caches, which the VIF's VPUs own.
	CVuExecutor& GetVu0Executor();
	CVuExecutor& GetVu1Executor();
	// Starts VU1's micro program at the byte address as VIF1's MSCAL does
	// (double buffering aside): the loop then runs it in slices until its
	// E bit.
	void StartVu1MicroProgram(uint32_t address);
	bool IsVu1Running() const;
	CPS2OS& GetOs();
	CINTC& GetIntc();
	CTimer& GetTimer();
	CDMAC& GetDmac();
	CGIF& GetGif();
	Iop::CSubSystem& GetIop();
	CIopBios& GetIopOs();
	CVIF& GetVif();
	CIPU& GetIpu();
	CGSHandler* GetGSHandler() const;
	CPadHandler* GetPadHandler() const;
	// The loop's timing; read them while the machine is paused.
	int32_t GetVBlankTicks() const;
	bool IsInVBlank() const;

private:
	typedef std::unique_ptr<uint8_t[]> MemoryPtr;

	// One part of the machine as its life cycle sees it. The machine keeps
	// them in one list whose order is the order of the members in a state
	// archive and the order of reset; destroy walks it backwards. A hook left
	// empty is skipped.
	struct COMPONENT
	{
		// Declared beside the component's own SaveState; a load reads and
		// checks every one of them before anything changes.
		std::vector<std::string> stateMembers;
		// Members that change with what is attached (the IOP's kernel),
		// listed after stateMembers when a state is saved or loaded.
		std::function<std::vector<std::string>()> listStateMembers;
		// The component joined the machine after archives were first
		// written: an archive with none of its members comes from before.
		// Such a load calls loadOlderArchive when set; without it the
		// component keeps its state.
		bool absentFromOlderArchives = false;
		std::function<void()> loadOlderArchive;
		std::function<void(Framework::CZipArchiveWriter&)> saveState;
		std::function<void(Framework::CZipArchiveReader&)> loadState;
		std::function<void()> reset;
		std::function<void()> destroy;
		// Cleared when memory may no longer match the compiled code; a pass
		// ends the run when one of them stopped at a breakpoint.
		std::vector<CMipsExecutor*> blockCaches;
		// When set, takes the place of the block caches' breakpoint test
		// (a cache whose processor isn't running has nothing to stop).
		std::function<bool()> mustBreak;
	};

	// One range of the EE's I/O space. Ranges are tested in the order they
	// were added, so a register inside a wider range comes before it; an
	// empty handler leaves that direction to the rows after it.
	// Plain functions, not std::function: guests poll these registers.
	typedef uint32_t (*IoReadHandler)(CPS2VM& machine, uint32_t address);
	typedef void (*IoWriteHandler)(CPS2VM& machine, uint32_t address, uint32_t value);
	struct IO_RANGE
	{
		uint32_t first;
		uint32_t last;
		IoReadHandler read;
		IoWriteHandler write;
	};

	// A block of the machine's own memory kept as a raw archive member.
	struct RAW_MEMBER
	{
		const char* name;
		void* memory;
		uint32_t size;
	};

	void EmuThread();
	void RunPassSteps();
	void ResumeStalledChannels();
	void OnPassFailure(const char* message);
	void CheckVBlank();
	void ExecuteEe();
	void CheckIdle();
	void ExecuteVu1();
	void BreakAfterPass();

	void PauseImpl();
	void ResumeImpl();
	void DestroyImpl();
	void CreateGSHandlerImpl(const GSHandlerFactory& factory);
	void DestroyGSHandlerImpl();
	void CreatePadHandlerImpl(const PadHandlerFactory& factory);
	void DestroyPadHandlerImpl();
	void RegisterPadListeners();
	void RegisterCdrom0Preference();
	void RegisterIopDevices();

	void RegisterComponents();
	void RegisterIpu();
	void ResetIpu();
	void StopIpuOutputChannel();
	void AddComponent(COMPONENT component);
	void AddIoRange(IO_RANGE range);
	static COMPONENT MakeRawComponent(std::vector<RAW_MEMBER> members);
	static std::vector<std::string> StateMembersOf(const COMPONENT& component);

	void SaveVMState(const char* path, uint32_t& result);
	void LoadVMState(const char* path, uint32_t& result);
	void ClearBlockCaches();
	void RaiseStateSignals(bool runningStateChanged);
	void BuildMemoryMaps();

	// Where the GS handler joins the machine (see PS2VM.cpp).
	void GSHandlerInitialize();
	void GSHandlerRelease();
	void GSHandlerDelete();
	void GSHandlerReset();
	void GSHandlerVBlankStart();
	void GSHandlerVBlankEnd();
	void GSHandlerSetDrawingEnabled(bool enabled);
	uint32_t GSHandlerReadPrivilegedRegister(uint32_t address);
	void GSHandlerWritePrivilegedRegister(uint32_t address, uint32_t value);

	static bool EeTickCheck(CMIPSCpu* context, void* param);
	// ERET's call: the interrupt entry's final one gives the interrupted
	// code its multiply state back.
	static void EeExceptionReturn(CMIPSCpu* context, uint32_t address);
	static bool Vu1TickCheck(CMIPSCpu* context, void* param);
	static uint32_t ReadFrameSkipPreference();

	CGSHandler* m_gs = nullptr;
	boost::signals2::connection m_newFrameConnection;
	std::unique_ptr<CPadHandler> m_pad;

	MemoryPtr m_ram;
	MemoryPtr m_bios;
	MemoryPtr m_spr;
	MemoryPtr m_vuMem0;
	MemoryPtr m_microMem0;
	MemoryPtr m_vuMem1;
	MemoryPtr m_microMem1;

	std::unique_ptr<CDMAC> m_dmac;
	std::unique_ptr<CGIF> m_gif;
	std::unique_ptr<CVIF> m_vif;
	CINTC m_intc;
	// Its thread runs from construction to Destroy.
	std::unique_ptr<CIPU> m_ipu;
	CTimer m_timer;

	std::unique_ptr<CPS2OS> m_os;

	CMIPSCpu m_ee;
	CMIPSCpu m_vu0;
	CMIPSCpu m_vu1;
	CMipsExecutor m_executor;

	Iop::CSubSystem m_iop;
	// The IOP kernel lives as long as the machine; the IOP side holds a second
	// reference from each reset on.
	std::shared_ptr<CIopBios> m_iopOs;
	CIopBios* m_iopOsPtr = nullptr;

	int32_t m_vblankTicks = 0;
	bool m_inVblank = false;

	// The disc in cdrom0; the IOP's device of that name reads it through
	// this member, so it follows every mount.
	std::unique_ptr<CISO9660> m_cdrom0;

	std::unique_ptr<std::thread> m_thread;
	CMailBox m_mailBox;
	std::atomic<STATUS> m_status;
	std::atomic<bool> m_end;
	bool m_destroyed = false;

	CMA_VU m_vu0Arch;
	CMA_VU m_vu1Arch;
	CMA_EE m_eeArch;
	CCOP_SCU m_eeCop0;
	CCOP_FPU m_eeFpu;
	CCOP_VU m_eeCop2;

	// Written on the emulation thread, read by the front end.
	std::atomic<uint32_t> m_frameCounter;
	std::atomic<uint32_t> m_frameSkip;
	std::atomic<bool> m_drawingEnabled;

	std::atomic<bool> m_singleStepEe;
	std::atomic<bool> m_singleStepIop;
	std::atomic<bool> m_singleStepVu1;

	// The DMA channels every pass resumes: those that stall on their
	// receiver, and the source chains that may stop at a start's limit.
	std::array<Dmac::CChannel*, 3> m_stalledChannels{};
	std::array<Dmac::CChannel*, 3> m_limitedChannels{};

	std::vector<COMPONENT> m_components;
	// Every component's block caches, cleared together.
	std::vector<CMipsExecutor*> m_blockCaches;
	// The breakpoint tests after each pass.
	std::vector<std::function<bool()>> m_breakTests;
	std::vector<IO_RANGE> m_ioRanges;
};
