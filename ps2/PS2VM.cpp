#include "ps2/PS2VM.h"
#include "gs/GSHandler.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include "framework/MemStream.h"
#include "framework/PathUtils.h"
#include "framework/Platform.h"
#include "framework/StdStream.h"
#include "framework/ZipArchiveReader.h"
#include "framework/ZipArchiveWriter.h"
#include "framework/xml/Node.h"
#include "framework/xml/Parser.h"
#include "framework/xml/Writer.h"
#include "mips/MemoryMap.h"
#include "ps2/AppConfig.h"
#include "ps2/PS2VM_Preferences.h"
#include "ps2/Ps2Const.h"
#include "ps2/os/PS2OS.h"
#include "framework/state/MemoryStateFile.h"


namespace
{
	const char* const TAGS_FOLDER = "./tags";
	const char* const TAGS_FILE_EXTENSION = ".tags.xml";

	const char* const TEMPORARY_FILE_EXTENSION = ".tmp";
	const char* const XML_MEMBER_EXTENSION = ".xml";

	// The components' members of a state archive, in archive order, all read
	// and checked before a load changes anything. A component that joins puts
	// its names at its place: the IOP side's before the GS handler's; the
	// SIF's, the VIF's, then those of the IOP modules dbcman and padman after
	// the interrupt controller's.
	const char* const COMPONENT_STATE_MEMBERS[] = {
	    "gs/ram",
	    "gs/regs",
	    "gs/trxcontext",
	    "gs/privregs.xml",
	    "dmac/regs.xml",
	    "dmac/channel_1.xml",
	    "dmac/channel_2.xml",
	    "dmac/channel_4.xml",
	    "dmac/channel_9.xml",
	    "intc/regs.xml",
	};

	const uint32_t STATUS_IE = 0x1;
	const uint32_t STATUS_EXL = 0x2;

	// The map keys rise with the addresses, as the lookup needs.
	enum EE_MAP_KEY : uint8_t
	{
		KEY_RAM = 0,
		KEY_SPR = 1,
		KEY_IO_LOW = 2,
		KEY_IO_GS = 3,
		KEY_BIOS = 4,
	};

	enum : uint32_t
	{
		TIMER_BEGIN = 0x10000000,
		TIMER_END = 0x1000183F,
		DMAC_BEGIN = 0x10008000,
		DMAC_END = 0x1000EFFC,
		INTC_BEGIN = 0x1000F000,
		INTC_END = 0x1000F01C,
		EE_DEBUG_OUTPUT = 0x1000F180,
		DMAC_ENABLE_BEGIN = 0x1000F520,
		DMAC_ENABLE_END = 0x1000F59C,
		GS_PRIVILEGED_BEGIN = 0x12000000,
		GS_PRIVILEGED_END = 0x1200108C,

		VU_TOP = 0x8400,
		VU_XGKICK = 0x8410,
		VU_ITOP = 0x8420,
	};

	std::unique_ptr<uint8_t[]> AllocateMemory(uint32_t size)
	{
		// Zeroed: a guest or a loaded state never sees stale host memory.
		return std::unique_ptr<uint8_t[]>(new uint8_t[size]());
	}

	uint32_t ClampFrameSkip(int64_t value)
	{
		return static_cast<uint32_t>(std::clamp<int64_t>(value, 0, CPS2VM::MAX_FRAMESKIP));
	}

	// Reads what is left of an archive member, so that the archive checks its
	// size and CRC.
	void SkipMemberRest(Framework::CStream& member)
	{
		uint8_t buffer[0x1000];
		while(member.Read(buffer, sizeof(buffer)) != 0)
		{
		}
	}

	bool IsXmlMemberName(const std::string& name)
	{
		size_t extensionSize = strlen(XML_MEMBER_EXTENSION);
		return name.size() >= extensionSize &&
		       name.compare(name.size() - extensionSize, extensionSize, XML_MEMBER_EXTENSION) == 0;
	}

	// Reads a whole member as its component will: it must be there, intact,
	// and parse when it is an XML document.
	void CheckStateMember(Framework::CZipArchiveReader& archive, const char* name)
	{
		auto member = archive.OpenMember(name);
		if(IsXmlMemberName(name))
		{
			std::unique_ptr<Framework::Xml::CNode> document(Framework::Xml::CParser::Parse(*member));
			if(!document)
			{
				throw std::runtime_error("Invalid state member.");
			}
		}
		SkipMemberRest(*member);
	}
}

CPS2VM::CPS2VM()
    : m_ram(AllocateMemory(PS2::EE_RAM_SIZE))
    , m_bios(AllocateMemory(PS2::EE_BIOS_SIZE))
    , m_spr(AllocateMemory(PS2::EE_SPR_SIZE))
    , m_vuMem0(AllocateMemory(PS2::VUMEM0_SIZE))
    , m_microMem0(AllocateMemory(PS2::MICROMEM0_SIZE))
    , m_vuMem1(AllocateMemory(PS2::VUMEM1_SIZE))
    , m_microMem1(AllocateMemory(PS2::MICROMEM1_SIZE))
    , m_dmac(std::make_unique<CDMAC>(m_ram.get(), m_spr.get(), m_ee))
    , m_gif(std::make_unique<CGIF>([this]() { return m_gs; }, m_ram.get(), PS2::EE_RAM_SIZE, m_spr.get(),
                                   PS2::EE_SPR_SIZE))
    , m_timer(m_intc)
    , m_executor(m_ee)
    , m_status(PAUSED)
    , m_end(false)
    , m_eeArch(MIPS_REGSIZE_64)
    , m_frameCounter(0)
    , m_frameSkip(0)
    , m_drawingEnabled(true)
    , m_singleStepEe(false)
    , m_singleStepIop(false)
    , m_singleStepVu1(false)
{
	CAppConfig& config = CAppConfig::GetInstance();
	const std::pair<const char*, std::filesystem::path> folders[] = {
	    {PREF_PS2_HOST_DIRECTORY, std::filesystem::path("vfs") / "host"},
	    {PREF_PS2_MC0_DIRECTORY, std::filesystem::path("vfs") / "mc0"},
	    {PREF_PS2_MC1_DIRECTORY, std::filesystem::path("vfs") / "mc1"},
	};
	for(const auto& folder : folders)
	{
		std::filesystem::path path = CAppConfig::GetBasePath() / folder.second;
		Framework::CreatePathDirectories(path);
		config.DeclareStringPreference(folder.first, Framework::PathToUtf8(path).c_str());
	}
	config.DeclareIntegerPreference(PREF_PS2_FRAMESKIP, 0);

	// The IOP side and its kernel join the machine here.
	m_os = std::make_unique<CPS2OS>(m_ee, m_ram.get(), m_bios.get(), &m_gs);
}

CPS2VM::~CPS2VM()
{
	Destroy();
	m_os.reset();
}

void CPS2VM::Initialize()
{
	CreateVM();
	m_end = false;
	m_thread = std::make_unique<std::thread>([this]() { EmuThread(); });
}

void CPS2VM::CreateVM()
{
	printf("PS2VM: Virtual Machine Memory Usage: RAM: %i MBs, BIOS: %i MBs, SPR: %i KBs.\r\n",
	       PS2::EE_RAM_SIZE / 0x100000, PS2::EE_BIOS_SIZE / 0x100000, PS2::EE_SPR_SIZE / 0x400);

	BuildMemoryMaps();

	// The EE's own instruction set (128-bit extensions) and its system
	// coprocessor, FPU and VU0 macro mode take the place of these later.
	m_ee.instructionSet = &m_eeArch;
	m_ee.addressTranslator = &CPS2OS::TranslateAddress;
	m_vu0.addressTranslator = &CMIPSCpu::TranslateAddressDefault;
	m_vu1.addressTranslator = &CMIPSCpu::TranslateAddressDefault;
	m_ee.tickCheck = &CPS2VM::EeTickCheck;
	m_ee.tickCheckParam = this;
	m_vu1.tickCheck = &CPS2VM::Vu1TickCheck;
	m_vu1.tickCheckParam = this;

	// The VIF (channels 0 and 1), the IPU (4) and the SIF (5, 6) connect
	// their receivers here when they join.
	m_dmac->GetChannel(2).receiver = [this](uint32_t address, uint32_t count, uint32_t param, bool tag)
	{ return m_gif->ReceiveDma(address, count, param, tag); };

	RegisterCdrom0Preference();
	Reset();

	printf("PS2VM: Created PS2 Virtual Machine.\r\n");
}

void CPS2VM::BuildMemoryMaps()
{
	auto ioRead = [this](uint32_t address, uint32_t) { return IOPortReadHandler(address); };
	auto ioWrite = [this](uint32_t address, uint32_t value) { return IOPortWriteHandler(address, value); };

	CMemoryMap& ee = *m_ee.memoryMap;
	ee.InsertMemoryRegion(CMemoryMap::MAP_READ, PS2::EE_RAM_ADDRESS, PS2::EE_RAM_SIZE - 1, m_ram.get(), KEY_RAM);
	ee.InsertMemoryRegion(CMemoryMap::MAP_READ, PS2::EE_SPR_ADDRESS, PS2::EE_SPR_ADDRESS + PS2::EE_SPR_SIZE - 1,
	                      m_spr.get(), KEY_SPR);
	ee.InsertHandlerRegion(CMemoryMap::MAP_READ, 0x10000000, 0x10FFFFFF, ioRead, KEY_IO_LOW);
	ee.InsertHandlerRegion(CMemoryMap::MAP_READ, 0x12000000, 0x12FFFFFF, ioRead, KEY_IO_GS);
	ee.InsertMemoryRegion(CMemoryMap::MAP_READ, PS2::EE_BIOS_ADDRESS, PS2::EE_BIOS_ADDRESS + PS2::EE_BIOS_SIZE - 1,
	                      m_bios.get(), KEY_BIOS);

	// The BIOS memory is written by the kernel only, never by the guest.
	ee.InsertMemoryRegion(CMemoryMap::MAP_WRITE, PS2::EE_RAM_ADDRESS, PS2::EE_RAM_SIZE - 1, m_ram.get(), KEY_RAM);
	ee.InsertMemoryRegion(CMemoryMap::MAP_WRITE, PS2::EE_SPR_ADDRESS, PS2::EE_SPR_ADDRESS + PS2::EE_SPR_SIZE - 1,
	                      m_spr.get(), KEY_SPR);
	ee.InsertHandlerRegion(CMemoryMap::MAP_WRITE, 0x10000000, 0x10FFFFFF, ioWrite, KEY_IO_LOW);
	ee.InsertHandlerRegion(CMemoryMap::MAP_WRITE, 0x12000000, 0x12FFFFFF, ioWrite, KEY_IO_GS);

	ee.InsertMemoryRegion(CMemoryMap::MAP_INSTRUCTION, PS2::EE_RAM_ADDRESS, PS2::EE_RAM_SIZE - 1, m_ram.get(), 0);
	ee.InsertMemoryRegion(CMemoryMap::MAP_INSTRUCTION, PS2::EE_BIOS_ADDRESS,
	                      PS2::EE_BIOS_ADDRESS + PS2::EE_BIOS_SIZE - 1, m_bios.get(), 1);

	// VU0 sees its 4 KiB data memory in four windows.
	CMemoryMap& vu0 = *m_vu0.memoryMap;
	for(uint8_t window = 0; window < 4; window++)
	{
		uint32_t start = window * PS2::VUMEM0_SIZE;
		vu0.InsertMemoryRegion(CMemoryMap::MAP_READ, start, start + PS2::VUMEM0_SIZE - 1, m_vuMem0.get(), window);
		vu0.InsertMemoryRegion(CMemoryMap::MAP_WRITE, start, start + PS2::VUMEM0_SIZE - 1, m_vuMem0.get(), window);
	}
	vu0.InsertHandlerRegion(
	    CMemoryMap::MAP_READ, 0x4000, 0x8FFF,
	    [this](uint32_t address, uint32_t) { return Vu0IOPortReadHandler(address); }, 4);
	vu0.InsertHandlerRegion(
	    CMemoryMap::MAP_WRITE, 0x4000, 0x8FFF, [](uint32_t, uint32_t) { return 0U; }, 4);
	vu0.InsertMemoryRegion(CMemoryMap::MAP_INSTRUCTION, 0, PS2::MICROMEM0_SIZE - 1, m_microMem0.get(), 0);

	CMemoryMap& vu1 = *m_vu1.memoryMap;
	vu1.InsertMemoryRegion(CMemoryMap::MAP_READ, 0, PS2::VUMEM1_SIZE - 1, m_vuMem1.get(), 0);
	vu1.InsertHandlerRegion(
	    CMemoryMap::MAP_READ, 0x8000, 0x8FFF,
	    [this](uint32_t address, uint32_t) { return Vu1IOPortReadHandler(address); }, 1);
	vu1.InsertMemoryRegion(CMemoryMap::MAP_WRITE, 0, PS2::VUMEM1_SIZE - 1, m_vuMem1.get(), 0);
	vu1.InsertHandlerRegion(
	    CMemoryMap::MAP_WRITE, 0x8000, 0x8FFF,
	    [this](uint32_t address, uint32_t value) { return Vu1IOPortWriteHandler(address, value); }, 1);
	vu1.InsertMemoryRegion(CMemoryMap::MAP_INSTRUCTION, 0, PS2::MICROMEM1_SIZE - 1, m_microMem1.get(), 0);
}

void CPS2VM::Destroy()
{
	if(m_destroyed)
	{
		return;
	}
	if(m_thread)
	{
		m_mailBox.SendCall([this]() { DestroyImpl(); }, false);
		m_thread->join();
		m_thread.reset();
	}
	else
	{
		DestroyImpl();
	}
	// The IPU thread is stopped and cdrom0 unmounted here once they join.
	m_pad.reset();
	m_ram.reset();
	m_bios.reset();
	m_spr.reset();
	m_vuMem0.reset();
	m_microMem0.reset();
	m_vuMem1.reset();
	m_microMem1.reset();
	m_destroyed = true;
}

void CPS2VM::DestroyImpl()
{
	if(m_gs != nullptr)
	{
		GSHandlerDelete();
		m_gs = nullptr;
	}
	m_end = true;
}

void CPS2VM::Reset()
{
	Pause();

	m_os->Release();
	m_executor.Clear();

	memset(m_ram.get(), 0, PS2::EE_RAM_SIZE);
	memset(m_spr.get(), 0, PS2::EE_SPR_SIZE);
	memset(m_vuMem0.get(), 0, PS2::VUMEM0_SIZE);
	memset(m_microMem0.get(), 0, PS2::MICROMEM0_SIZE);
	memset(m_vuMem1.get(), 0, PS2::VUMEM1_SIZE);
	memset(m_microMem1.get(), 0, PS2::MICROMEM1_SIZE);

	// The IOP side is reset here once it joins.

	for(CMIPSCpu* context : {&m_ee, &m_vu0, &m_vu1})
	{
		context->ResetState();
		context->functions.RemoveTags();
		context->comments.RemoveTags();
	}

	// The SIF, IPU and VIF are reset here once they join.
	m_gif->Reset();
	m_dmac->Reset();
	m_intc.Reset();
	m_timer.Reset();

	if(m_gs != nullptr)
	{
		GSHandlerReset();
	}

	m_os->Initialize();

	// The IOP kernel, the cdrom0 mount and the IOP devices are set up here
	// once they join.

	m_frameSkip = ReadFrameSkipPreference();
	m_vblankTicks = ONSCREEN_TICKS;
	m_inVblank = false;

	RegisterPadListeners();
}

void CPS2VM::RegisterCdrom0Preference()
{
	CAppConfig::GetInstance().DeclareStringPreference(PREF_PS2_CDROM0_PATH, "");
}

void CPS2VM::RegisterPadListeners()
{
	if(!m_pad)
	{
		return;
	}
	m_pad->RemoveAllListeners();
	// The IOP's pad modules ("dbcman", then "padman") are its listeners;
	// they are appended here once the IOP side joins.
}

uint32_t CPS2VM::ReadFrameSkipPreference()
{
	auto preference = CAppConfig::GetInstance().FindIntegerPreference(PREF_PS2_FRAMESKIP);
	return preference ? ClampFrameSkip(preference->GetValue()) : 0;
}

//---------------------------------------------------------------------------
// Run control

CVirtualMachine::STATUS CPS2VM::GetStatus() const
{
	return m_status;
}

void CPS2VM::Pause()
{
	if(m_status == PAUSED)
	{
		return;
	}
	m_mailBox.SendCall([this]() { PauseImpl(); }, true);
	OnMachineStateChange();
	OnRunningStateChange();
}

void CPS2VM::Resume()
{
	if(m_status == RUNNING)
	{
		return;
	}
	m_mailBox.SendCall([this]() { ResumeImpl(); }, true);
	OnRunningStateChange();
}

void CPS2VM::StepEe()
{
	if(m_status == RUNNING)
	{
		return;
	}
	m_singleStepEe = true;
	m_mailBox.SendCall([this]() { ResumeImpl(); }, true);
}

void CPS2VM::StepIop()
{
	if(m_status == RUNNING)
	{
		return;
	}
	m_singleStepIop = true;
	m_mailBox.SendCall([this]() { ResumeImpl(); }, true);
}

void CPS2VM::StepVu1()
{
	if(m_status == RUNNING)
	{
		return;
	}
	m_singleStepVu1 = true;
	m_mailBox.SendCall([this]() { ResumeImpl(); }, true);
}

void CPS2VM::PauseImpl()
{
	m_status = PAUSED;
}

void CPS2VM::ResumeImpl()
{
	m_status = RUNNING;
}

//---------------------------------------------------------------------------
// Emulation loop

void CPS2VM::EmuThread()
{
	while(true)
	{
		PASS_RESULT result = RunPass();
		if(result == PASS_ENDED)
		{
			break;
		}
		if(result == PASS_PAUSED)
		{
			// Wakes early when a call arrives.
			m_mailBox.WaitForCallTimed();
		}
	}
}

CPS2VM::PASS_RESULT CPS2VM::RunPass()
{
	try
	{
		// Taking out calls also makes this thread the mailbox's consumer, so
		// that a waited call sent from here runs at once.
		m_mailBox.ReceiveCall();
		while(m_mailBox.IsPending())
		{
			m_mailBox.ReceiveCall();
		}
		if(m_end)
		{
			return PASS_ENDED;
		}
		if(m_status != RUNNING)
		{
			return PASS_PAUSED;
		}
		RunPassSteps();
	}
	catch(const std::exception& exception)
	{
		OnPassFailure(exception.what());
	}
	catch(...)
	{
		OnPassFailure("Unknown failure.");
	}
	return m_end ? PASS_ENDED : PASS_RAN;
}

void CPS2VM::OnPassFailure(const char* message)
{
	// A guest program must not take the process down: stop the machine
	// where it is and let the user look.
	printf("PS2VM: %s\r\n", message);
	m_status = PAUSED;
	m_singleStepEe = false;
	m_singleStepIop = false;
	m_singleStepVu1 = false;
	try
	{
		OnRunningStateChange();
		OnMachineStateChange();
	}
	catch(const std::exception& exception)
	{
		printf("PS2VM: %s\r\n", exception.what());
	}
	catch(...)
	{
	}
}

void CPS2VM::RunPassSteps()
{
	CheckVBlank();
	// Stalled transfers to VIF0, VIF1 and the IPU resume. (The wait for a
	// running vector unit joins with the VIF.)
	m_dmac->GetChannel(0).Execute();
	m_dmac->GetChannel(1).Execute();
	m_dmac->GetChannel(4).Execute();
	ExecuteEe();
	CheckIdle();
	// The IOP's slice and VU1's micro program run here once they join.
	BreakAfterPass();
}

void CPS2VM::CheckVBlank()
{
	if(m_vblankTicks > 0)
	{
		return;
	}
	m_inVblank = !m_inVblank;
	if(m_inVblank)
	{
		m_vblankTicks += VBLANK_TICKS;
		m_intc.AssertLine(CINTC::LINE_VBLANK_START);
		if(m_gs != nullptr)
		{
			GSHandlerVBlankStart();
		}
		if(m_pad)
		{
			m_pad->Update(m_ram.get());
		}
	}
	else
	{
		m_vblankTicks += ONSCREEN_TICKS;
		m_intc.AssertLine(CINTC::LINE_VBLANK_END);
		if(m_gs != nullptr)
		{
			GSHandlerVBlankEnd();
		}
	}
}

void CPS2VM::ExecuteEe()
{
	MIPSCPUSTATE& state = m_ee.state;
	if(state.hasException == 0)
	{
		// The SIF's packets are served here (outside exceptions) once it joins.
		if(m_dmac->IsInterruptPending())
		{
			m_intc.AssertLine(CINTC::LINE_DMAC);
		}
		if(m_intc.IsInterruptPending())
		{
			m_os->RescheduleThreads();
			uint32_t status = state.cop0[COP0_STATUS];
			if((status & STATUS_IE) != 0 && (status & STATUS_EXL) == 0)
			{
				m_ee.EnterException(CPS2OS::BIOS_ADDRESS_INTERRUPT);
			}
		}
		if(state.hasException == 0)
		{
			int quota = m_singleStepEe ? 1 : static_cast<int>(EE_QUOTA);
			int executed = quota - m_executor.Execute(quota);
			m_vblankTicks -= executed;
			state.cop0[COP0_COUNT] += static_cast<uint32_t>(executed) * COUNT_PER_INSTRUCTION;
		}
	}
	if(state.hasException != 0)
	{
		m_os->HandleSyscall();
	}
}

void CPS2VM::CheckIdle()
{
	uint32_t pc = m_ee.state.pc;
	CBasicBlock* block = m_executor.FindBlockAt(pc);
	if(block != nullptr && block->repeatCount > IDLE_BLOCK_REPEATS)
	{
		m_vblankTicks -= IDLE_PENALTY;
	}
	else if(pc >= CPS2OS::BIOS_ADDRESS_IDLETHREAD && pc <= CPS2OS::BIOS_ADDRESS_IDLETHREAD_END)
	{
		// The kernel has nothing to run until the next vertical blank.
		m_vblankTicks = 0;
	}
}

void CPS2VM::BreakAfterPass()
{
	// The IOP's and VU1's block caches join this test once they exist.
	bool mustBreak = m_executor.MustBreak() || m_singleStepEe || m_singleStepIop || m_singleStepVu1;
	if(!mustBreak)
	{
		return;
	}
	m_status = PAUSED;
	m_singleStepEe = false;
	m_singleStepIop = false;
	m_singleStepVu1 = false;
	OnRunningStateChange();
	OnMachineStateChange();
}

bool CPS2VM::EeTickCheck(CMIPSCpu* context, void* param)
{
	auto machine = static_cast<CPS2VM*>(param);
	if(context->illegalInstructionAddress != 1)
	{
		printf("PS2VM: (EmotionEngine) Illegal opcode encountered at 0x%.8X.\r\n", context->illegalInstructionAddress);
		context->illegalInstructionAddress = 1;
	}
	return context->IsBreakpointAtPc() || machine->m_mailBox.IsPending();
}

bool CPS2VM::Vu1TickCheck(CMIPSCpu* context, void* param)
{
	auto machine = static_cast<CPS2VM*>(param);
	if(context->illegalInstructionAddress != 1)
	{
		printf("PS2VM: (VectorUnit1) Illegal/unimplemented instruction encountered at 0x%.8X.\r\n",
		       context->illegalInstructionAddress);
		context->illegalInstructionAddress = 1;
	}
	return context->IsBreakpointAtPc() || machine->m_mailBox.IsPending();
}

//---------------------------------------------------------------------------
// Frame skip

void CPS2VM::OnNewFrame()
{
	uint32_t frameCounter = ++m_frameCounter;
	uint32_t frameSkip = m_frameSkip;
	bool draw = (frameSkip == 0) || (frameCounter % (frameSkip + 1)) == 0;
	m_drawingEnabled = draw;
	if(m_gs != nullptr)
	{
		GSHandlerSetDrawingEnabled(draw);
	}
	// The VIF drops VIF1 transfers of skipped frames once it joins.
}

void CPS2VM::SetFrameSkip(uint32_t frameSkip)
{
	m_frameSkip = ClampFrameSkip(frameSkip);
}

uint32_t CPS2VM::GetFrameSkip() const
{
	return m_frameSkip;
}

uint32_t CPS2VM::GetFrameCounter() const
{
	return m_frameCounter;
}

bool CPS2VM::IsDrawingEnabled() const
{
	return m_drawingEnabled;
}

//---------------------------------------------------------------------------
// GS and pad handlers

void CPS2VM::CreateGSHandler(const GSHandlerFactory& factory)
{
	if(m_gs != nullptr)
	{
		return;
	}
	m_mailBox.SendCall([this, factory]() { CreateGSHandlerImpl(factory); }, true);
}

void CPS2VM::CreateGSHandlerImpl(const GSHandlerFactory& factory)
{
	m_gs = factory();
	if(m_gs != nullptr)
	{
		GSHandlerInitialize();
	}
}

void CPS2VM::DestroyGSHandler()
{
	if(m_gs == nullptr)
	{
		return;
	}
	m_mailBox.SendCall([this]() { DestroyGSHandlerImpl(); }, true);
}

void CPS2VM::DestroyGSHandlerImpl()
{
	GSHandlerRelease();
	m_gs = nullptr;
}

void CPS2VM::CreatePadHandler(const PadHandlerFactory& factory)
{
	if(m_pad)
	{
		return;
	}
	m_mailBox.SendCall([this, factory]() { CreatePadHandlerImpl(factory); }, true);
}

void CPS2VM::CreatePadHandlerImpl(const PadHandlerFactory& factory)
{
	m_pad.reset(factory());
	RegisterPadListeners();
}

void CPS2VM::DestroyPadHandler()
{
	if(!m_pad)
	{
		return;
	}
	m_mailBox.SendCall([this]() { DestroyPadHandlerImpl(); }, true);
}

void CPS2VM::DestroyPadHandlerImpl()
{
	m_pad.reset();
}

// The machine's only calls into a GS handler, each on the emulation thread.

void CPS2VM::GSHandlerInitialize()
{
	m_gs->Initialize();
	m_newFrameConnection = m_gs->OnNewFrame.connect([this]() { OnNewFrame(); });
}

void CPS2VM::GSHandlerRelease()
{
	m_newFrameConnection.disconnect();
	m_gs->Release();
	delete m_gs;
}

void CPS2VM::GSHandlerDelete()
{
	m_newFrameConnection.disconnect();
	delete m_gs;
}

void CPS2VM::GSHandlerReset()
{
	m_gs->Reset();
}

void CPS2VM::GSHandlerVBlankStart()
{
	m_gs->OnVBlankStart();
	m_gs->SignalVBlank();
}

void CPS2VM::GSHandlerVBlankEnd()
{
	m_gs->EndVBlank();
}

void CPS2VM::GSHandlerSetDrawingEnabled(bool enabled)
{
	m_gs->SetDrawingEnabled(enabled);
}

uint32_t CPS2VM::GSHandlerReadPrivilegedRegister(uint32_t address)
{
	return m_gs->ReadPrivilegedRegister(address);
}

void CPS2VM::GSHandlerWritePrivilegedRegister(uint32_t address, uint32_t value)
{
	m_gs->WritePrivilegedRegister(address, value);
}

//---------------------------------------------------------------------------
// I/O

uint32_t CPS2VM::IOPortReadHandler(uint32_t address)
{
	if(address >= TIMER_BEGIN && address <= TIMER_END)
	{
		return 0;
	}
	// The IPU's registers (0x10002000-0x1000203F) are read here once it joins.
	if(address >= DMAC_BEGIN && address <= DMAC_END)
	{
		return m_dmac->GetRegister(address);
	}
	if(address == CINTC::INTC_STAT)
	{
		return m_intc.GetStat();
	}
	if(address == CINTC::INTC_MASK)
	{
		return m_intc.GetMask();
	}
	if(address >= INTC_BEGIN && address <= INTC_END)
	{
		return 0;
	}
	if(address >= DMAC_ENABLE_BEGIN && address <= DMAC_ENABLE_END)
	{
		return m_dmac->GetRegister(address);
	}
	if(address >= GS_PRIVILEGED_BEGIN && address <= GS_PRIVILEGED_END)
	{
		return (m_gs != nullptr) ? GSHandlerReadPrivilegedRegister(address) : 0;
	}
	printf("PS2VM: Read an unhandled IO port (0x%.8X).\r\n", address);
	return 0;
}

uint32_t CPS2VM::IOPortWriteHandler(uint32_t address, uint32_t value)
{
	if(address >= TIMER_BEGIN && address <= TIMER_END)
	{
		return 0;
	}
	// The IPU's registers (0x10002000-0x1000203F, 0x10007000-0x1000702F)
	// are written here once it joins.
	if(address >= DMAC_BEGIN && address <= DMAC_END)
	{
		m_dmac->SetRegister(address, value);
		return 0;
	}
	if(address == CINTC::INTC_STAT)
	{
		m_intc.WriteStat(value);
		return 0;
	}
	if(address == CINTC::INTC_MASK)
	{
		m_intc.WriteMask(value);
		return 0;
	}
	if(address >= INTC_BEGIN && address <= INTC_END)
	{
		return 0;
	}
	if(address == EE_DEBUG_OUTPUT)
	{
		throw std::runtime_error("Not implemented.");
	}
	if(address >= DMAC_ENABLE_BEGIN && address <= DMAC_ENABLE_END)
	{
		m_dmac->SetRegister(address, value);
		return 0;
	}
	if(address >= GS_PRIVILEGED_BEGIN && address <= GS_PRIVILEGED_END)
	{
		if(m_gs != nullptr)
		{
			GSHandlerWritePrivilegedRegister(address, value);
		}
		return 0;
	}
	printf("PS2VM: Wrote to an unhandled IO port (0x%.8X, 0x%.8X, PC: 0x%.8X).\r\n", address, value, m_ee.state.pc);
	return 0;
}

uint32_t CPS2VM::Vu0IOPortReadHandler(uint32_t address)
{
	// VIF0's ITOP is read at VU_ITOP once the VIF joins.
	return 0;
}

uint32_t CPS2VM::Vu1IOPortReadHandler(uint32_t address)
{
	// VIF1's TOP and ITOP are read here once the VIF joins.
	if(address == VU_TOP || address == VU_ITOP)
	{
		return 0;
	}
	return 0xCCCCCCCC;
}

uint32_t CPS2VM::Vu1IOPortWriteHandler(uint32_t address, uint32_t value)
{
	if(address == VU_XGKICK)
	{
		m_gif->ProcessPacket(m_vuMem1.get(), PS2::VUMEM1_SIZE, (value & 0x3FF) * 16, PS2::VUMEM1_SIZE);
	}
	return 0;
}

//---------------------------------------------------------------------------
// Save states

uint32_t CPS2VM::SaveState(const char* path)
{
	if(path == nullptr)
	{
		return 1;
	}
	std::string pathText(path);
	uint32_t result = 1;
	m_mailBox.SendCall([&]() { SaveVMState(pathText.c_str(), result); }, true);
	return result;
}

uint32_t CPS2VM::LoadState(const char* path)
{
	if(path == nullptr)
	{
		return 1;
	}
	std::string pathText(path);
	uint32_t result = 1;
	m_mailBox.SendCall([&]() { LoadVMState(pathText.c_str(), result); }, true);
	return result;
}

CPS2VM::StateMemberList CPS2VM::GetStateMembers()
{
	static_assert(sizeof(MIPSCPUSTATE) == 1664, "Save states store the register block byte for byte.");
	return {{
	    {"ee", &m_ee.state, sizeof(MIPSCPUSTATE)},
	    {"vu0", &m_vu0.state, sizeof(MIPSCPUSTATE)},
	    {"vu1", &m_vu1.state, sizeof(MIPSCPUSTATE)},
	    {"ram", m_ram.get(), PS2::EE_RAM_SIZE},
	    {"spr", m_spr.get(), PS2::EE_SPR_SIZE},
	    {"vumem0", m_vuMem0.get(), PS2::VUMEM0_SIZE},
	    {"micromem0", m_microMem0.get(), PS2::MICROMEM0_SIZE},
	    {"vumem1", m_vuMem1.get(), PS2::VUMEM1_SIZE},
	    {"micromem1", m_microMem1.get(), PS2::MICROMEM1_SIZE},
	}};
}

void CPS2VM::SaveComponentStates(Framework::CZipArchiveWriter& archive)
{
	// The IOP side's members come first here once it joins.
	m_gs->SaveState(archive);
	m_dmac->SaveState(archive);
	m_intc.SaveState(archive);
	// The SIF's, the VIF's, then the IOP modules dbcman's and padman's follow
	// here once they join.
}

void CPS2VM::LoadComponentStates(Framework::CZipArchiveReader& archive)
{
	// The same order as SaveComponentStates.
	m_gs->LoadState(archive);
	m_dmac->LoadState(archive);
	m_intc.LoadState(archive);
}

void CPS2VM::ClearBlockCaches()
{
	// Compiled code may no longer match the memory it came from. The IOP's
	// and the vector units' block caches are cleared here once they exist.
	m_executor.Clear();
}

void CPS2VM::SaveVMState(const char* path, uint32_t& result)
{
	result = 1;
	if(m_gs == nullptr)
	{
		printf("PS2VM: GS Handler was not instancied. Cannot save state.\r\n");
		return;
	}
	std::filesystem::path temporaryPath;
	try
	{
		Framework::CZipArchiveWriter archive;
		for(const STATE_MEMBER& member : GetStateMembers())
		{
			archive.AddFile(new CMemoryStateFile(member.name, member.memory, member.size));
		}
		SaveComponentStates(archive);

		// The slot's previous state must survive a failed save: the archive
		// goes beside it and replaces it only once it is whole on the disk.
		std::filesystem::path targetPath = Framework::PathFromUtf8(path);
		if(!targetPath.has_filename())
		{
			return;
		}
		std::filesystem::path writtenPath = targetPath;
		writtenPath += TEMPORARY_FILE_EXTENSION;
		FILE* file = Framework::Platform::OpenFile(writtenPath, "wb");
		if(file == nullptr)
		{
			return;
		}
		temporaryPath = writtenPath;
		{
			Framework::CStdStream stream(file);
			archive.Write(stream);
			stream.Flush();
			if(!Framework::Platform::SyncFile(file))
			{
				throw std::runtime_error("Error while writing to stream.");
			}
		}
		if(!Framework::Platform::RenameReplacing(temporaryPath, targetPath))
		{
			throw std::runtime_error("Error while writing to stream.");
		}
	}
	catch(...)
	{
		if(!temporaryPath.empty())
		{
			std::error_code error;
			std::filesystem::remove(temporaryPath, error);
		}
		return;
	}
	printf("PS2VM: Saved state to file '%s'.\r\n", path);
	result = 0;
}

void CPS2VM::LoadVMState(const char* path, uint32_t& result)
{
	result = 1;
	if(m_gs == nullptr)
	{
		printf("PS2VM: GS Handler was not instancied. Cannot load state.\r\n");
		return;
	}
	bool changed = false;
	try
	{
		FILE* file = Framework::Platform::OpenFile(Framework::PathFromUtf8(path), "rb");
		Framework::CStdStream stream(file);
		Framework::CZipArchiveReader archive(stream);

		// Everything is read and checked before the machine changes, so that
		// a damaged or incomplete archive leaves it as it was. A member shorter
		// than its memory leaves the rest as it is; a longer one is cut.
		struct STAGED_MEMBER
		{
			std::unique_ptr<uint8_t[]> data;
			uint64_t size = 0;
		};
		StateMemberList members = GetStateMembers();
		std::array<STAGED_MEMBER, STATE_MEMBER_COUNT> staged;
		for(size_t i = 0; i < members.size(); i++)
		{
			staged[i].data.reset(new uint8_t[members[i].size]);
			auto member = archive.OpenMember(members[i].name);
			staged[i].size = member->Read(staged[i].data.get(), members[i].size);
			SkipMemberRest(*member);
		}
		for(const char* name : COMPONENT_STATE_MEMBERS)
		{
			CheckStateMember(archive, name);
		}

		changed = true;
		for(size_t i = 0; i < members.size(); i++)
		{
			memcpy(members[i].memory, staged[i].data.get(), static_cast<size_t>(staged[i].size));
			staged[i].data.reset();
		}
		LoadComponentStates(archive);
	}
	catch(...)
	{
		if(changed)
		{
			// Only a failure the checks could not foresee gets here (memory
			// running out, the file changing under the load): the machine is
			// part old, part new and must not run on as if nothing happened.
			ClearBlockCaches();
			bool wasRunning = (m_status == RUNNING);
			m_status = PAUSED;
			RaiseStateSignals(wasRunning);
		}
		return;
	}
	printf("PS2VM: Loaded state from file '%s'.\r\n", path);
	ClearBlockCaches();
	result = 0;
	RaiseStateSignals(false);
}

void CPS2VM::RaiseStateSignals(bool runningStateChanged)
{
	// The state call's result stands whatever an observer does.
	try
	{
		if(runningStateChanged)
		{
			OnRunningStateChange();
		}
		OnMachineStateChange();
	}
	catch(const std::exception& exception)
	{
		printf("PS2VM: %s\r\n", exception.what());
	}
	catch(...)
	{
	}
}

//---------------------------------------------------------------------------
// Debug tags

std::filesystem::path CPS2VM::MakeTagsFilePath(const char* executableName)
{
	return std::filesystem::path(TAGS_FOLDER) /
	       Framework::PathFromUtf8(Framework::MakeSafeFileName(executableName) + TAGS_FILE_EXTENSION);
}

void CPS2VM::LoadDebugTags(const char* executableName)
{
	try
	{
		std::filesystem::path path = MakeTagsFilePath(executableName);
		Framework::CreatePathDirectories(path.parent_path());
		FILE* file = Framework::Platform::OpenFile(path, "rb");
		if(file == nullptr)
		{
			return;
		}
		Framework::CStdStream stream(file);
		std::unique_ptr<Framework::Xml::CNode> document(Framework::Xml::CParser::Parse(stream));
		if(!document)
		{
			return;
		}
		Framework::Xml::CNode* tags = document->FindChild("tags");
		if(tags == nullptr)
		{
			return;
		}
		const std::pair<const char*, CMIPSTags*> lists[] = {
		    {"ee_functions", &m_ee.functions},
		    {"ee_comments", &m_ee.comments},
		    {"vu1_functions", &m_vu1.functions},
		    {"vu1_comments", &m_vu1.comments},
		};
		for(const auto& list : lists)
		{
			if(Framework::Xml::CNode* node = tags->FindChild(list.first))
			{
				list.second->Unserialize(node);
			}
		}
		// "iop" (the IOP context's "functions" and "comments", then the IOP
		// kernel's module list) is read here once the IOP side joins.
	}
	catch(...)
	{
	}
}

void CPS2VM::SaveDebugTags(const char* executableName)
{
	std::filesystem::path temporaryPath;
	try
	{
		std::filesystem::path path = MakeTagsFilePath(executableName);
		Framework::CreatePathDirectories(path.parent_path());

		Framework::Xml::CNode tags("tags", true);
		m_ee.functions.Serialize(&tags, "ee_functions");
		m_ee.comments.Serialize(&tags, "ee_comments");
		m_vu1.functions.Serialize(&tags, "vu1_functions");
		m_vu1.comments.Serialize(&tags, "vu1_comments");
		// "iop" follows here once the IOP side joins.
		Framework::CMemStream text;
		Framework::Xml::CWriter::WriteTree(text, &tags);

		// The user's comments must survive a failed write: write beside the
		// file and rename over it.
		temporaryPath = path;
		temporaryPath += ".tmp";
		FILE* file = Framework::Platform::OpenFile(temporaryPath, "wb");
		if(file == nullptr)
		{
			return;
		}
		bool written = fwrite(text.GetBuffer(), 1, text.GetSize(), file) == text.GetSize();
		written = Framework::Platform::SyncFile(file) && written;
		written = (fclose(file) == 0) && written;
		if(written && Framework::Platform::RenameReplacing(temporaryPath, path))
		{
			return;
		}
	}
	catch(...)
	{
	}
	if(!temporaryPath.empty())
	{
		std::error_code error;
		std::filesystem::remove(temporaryPath, error);
	}
}

//---------------------------------------------------------------------------
// Accessors

uint8_t* CPS2VM::GetRam() const
{
	return m_ram.get();
}

uint8_t* CPS2VM::GetBios() const
{
	return m_bios.get();
}

uint8_t* CPS2VM::GetScratchPad() const
{
	return m_spr.get();
}

uint8_t* CPS2VM::GetVuMem0() const
{
	return m_vuMem0.get();
}

uint8_t* CPS2VM::GetMicroMem0() const
{
	return m_microMem0.get();
}

uint8_t* CPS2VM::GetVuMem1() const
{
	return m_vuMem1.get();
}

uint8_t* CPS2VM::GetMicroMem1() const
{
	return m_microMem1.get();
}

CMIPSCpu& CPS2VM::GetEeContext()
{
	return m_ee;
}

CMIPSCpu& CPS2VM::GetVu0Context()
{
	return m_vu0;
}

CMIPSCpu& CPS2VM::GetVu1Context()
{
	return m_vu1;
}

CMipsExecutor& CPS2VM::GetEeExecutor()
{
	return m_executor;
}

CPS2OS& CPS2VM::GetOs()
{
	return *m_os;
}

CINTC& CPS2VM::GetIntc()
{
	return m_intc;
}

CDMAC& CPS2VM::GetDmac()
{
	return *m_dmac;
}

CGIF& CPS2VM::GetGif()
{
	return *m_gif;
}

CGSHandler* CPS2VM::GetGSHandler() const
{
	return m_gs;
}

CPadHandler* CPS2VM::GetPadHandler() const
{
	return m_pad.get();
}

int32_t CPS2VM::GetVBlankTicks() const
{
	return m_vblankTicks;
}

bool CPS2VM::IsInVBlank() const
{
	return m_inVblank;
}
