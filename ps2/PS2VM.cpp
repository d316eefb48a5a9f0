#include "ps2/PS2VM.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include "framework/PathUtils.h"
#include "gs/GSHandler.h"
#include "iop/EeRam.h"
#include "iop/modules/DbcMan.h"
#include "iop/modules/PadMan.h"
#include "ps2/AppConfig.h"
#include "ps2/PS2VM_Preferences.h"
#include "ps2/SifManPs2.h"
#include "ps2/Ps2Const.h"
#include "ps2/ee/VPU.h"
#include "ps2/ee/VPU1.h"
#include "iop/modules/Cdvdfsv.h"
#include "iop/modules/FileIo.h"
#include "iop/modules/McServ.h"
#include "iop/modules/Ioman.h"
#include "iop/modules/ioman/DirectoryDevice.h"
#include "iop/modules/ioman/IsoDevice.h"
#include "ps2/os/PS2OS.h"

namespace
{
	const uint32_t STATUS_IE = 0x1;
	const uint32_t STATUS_EXL = 0x2;

	enum : uint32_t
	{
		TIMER_BEGIN = 0x10000000,
		TIMER_END = 0x1000183F,
		IPU_FIFO_WRITE_BEGIN = 0x10007000,
		IPU_FIFO_WRITE_END = 0x1000702F,
		DMAC_BEGIN = 0x10008000,
		DMAC_IPU_OUT_CHCR = 0x1000B000,
		DMAC_END = 0x1000EFFC,
		INTC_BEGIN = 0x1000F000,
		INTC_END = 0x1000F01C,
		EE_DEBUG_OUTPUT = 0x1000F180,
		DMAC_ENABLE_BEGIN = 0x1000F520,
		DMAC_ENABLE_END = 0x1000F59C,
		GS_PRIVILEGED_BEGIN = 0x12000000,
		GS_PRIVILEGED_END = 0x1200108C,
	};

	uint32_t ReadZero(CPS2VM&, uint32_t)
	{
		return 0;
	}

	void IgnoreWrite(CPS2VM&, uint32_t, uint32_t) {}

	std::unique_ptr<uint8_t[]> AllocateMemory(uint32_t size)
	{
		// Zeroed: a guest or a loaded state never sees stale host memory.
		return std::unique_ptr<uint8_t[]>(new uint8_t[size]());
	}

	uint32_t ClampFrameSkip(int64_t value)
	{
		return static_cast<uint32_t>(std::clamp<int64_t>(value, 0, CPS2VM::MAX_FRAMESKIP));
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
    , m_ipu(std::make_unique<CIPU>())
    , m_timer(m_intc)
    , m_executor(m_ee)
    , m_status(PAUSED)
    , m_end(false)
    , m_vu0Arch(0)
    , m_vu1Arch(1)
    , m_eeCop0(MIPS_REGSIZE_64)
    , m_eeFpu(MIPS_REGSIZE_64)
    , m_eeCop2(MIPS_REGSIZE_64)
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
	m_eeFpu.SetupInstructionTables();

	m_iopOs = std::make_shared<CIopBios>(m_iop.m_cpu, m_iop.m_ram);
	m_iopOsPtr = m_iopOs.get();
	m_iopOs->SetCodeCache(&m_iop.m_executor);
	m_sif = std::make_unique<CSIF>(*m_dmac, m_ram.get(), m_iop.m_ram);
	// Host writes into guest memory drop the compiled code over them at the
	// next block boundary.
	m_sif->eeRamWritten = [this](uint32_t address, uint32_t size) { ClearWrittenBlocks(m_executor, address, size); };
	m_sif->iopRamWritten = [this](uint32_t address, uint32_t size)
	{ ClearWrittenBlocks(m_iop.m_executor, address, size); };
	m_os = std::make_unique<CPS2OS>(m_ee, m_ram.get(), m_bios.get(), &m_gs, m_sif.get());
	m_vif = std::make_unique<CVIF>(*m_gif, m_ram.get(), m_spr.get(),
	                               CVIF::VPUINIT{m_microMem0.get(), m_vuMem0.get(), &m_vu0},
	                               CVIF::VPUINIT{m_microMem1.get(), m_vuMem1.get(), &m_vu1});
	m_iopOsPtr->SetConfig(&config);
	m_os->SetIopBios(m_iopOsPtr);

	RegisterComponents();
	m_stalledChannels = {&m_dmac->GetChannel(0), &m_dmac->GetChannel(1), &m_dmac->GetChannel(4)};
	m_limitedChannels = {&m_dmac->GetChannel(2), &m_dmac->GetChannel(8), &m_dmac->GetChannel(9)};
}

// Each component once, in archive order, with its rows of the EE's I/O space
// and its DMA receivers.
void CPS2VM::RegisterComponents()
{
	static_assert(sizeof(MIPSCPUSTATE) == 1664, "Save states store the register block byte for byte.");
	// First, so that a reset or a state load abandons the IPU's command
	// before any memory changes under it.
	RegisterIpu();

	COMPONENT contexts = MakeRawComponent({
	    {"ee", &m_ee.state, sizeof(MIPSCPUSTATE)},
	    {"vu0", &m_vu0.state, sizeof(MIPSCPUSTATE)},
	    {"vu1", &m_vu1.state, sizeof(MIPSCPUSTATE)},
	});
	contexts.reset = [this]()
	{
		for(CMIPSCpu* context : {&m_ee, &m_vu0, &m_vu1})
		{
			context->ResetState();
			context->functions.RemoveTags();
			context->comments.RemoveTags();
		}
	};
	contexts.blockCaches = {&m_executor};
	AddComponent(std::move(contexts));

	COMPONENT memories = MakeRawComponent({
	    {"ram", m_ram.get(), PS2::EE_RAM_SIZE},
	    {"spr", m_spr.get(), PS2::EE_SPR_SIZE},
	    {"vumem0", m_vuMem0.get(), PS2::VUMEM0_SIZE},
	    {"micromem0", m_microMem0.get(), PS2::MICROMEM0_SIZE},
	    {"vumem1", m_vuMem1.get(), PS2::VUMEM1_SIZE},
	    {"micromem1", m_microMem1.get(), PS2::MICROMEM1_SIZE},
	});
	memories.reset = [this]()
	{
		// The BIOS memory keeps what the kernel wrote there.
		memset(m_ram.get(), 0, PS2::EE_RAM_SIZE);
		memset(m_spr.get(), 0, PS2::EE_SPR_SIZE);
		memset(m_vuMem0.get(), 0, PS2::VUMEM0_SIZE);
		memset(m_microMem0.get(), 0, PS2::MICROMEM0_SIZE);
		memset(m_vuMem1.get(), 0, PS2::VUMEM1_SIZE);
		memset(m_microMem1.get(), 0, PS2::MICROMEM1_SIZE);
	};
	memories.destroy = [this]()
	{
		m_ram.reset();
		m_bios.reset();
		m_spr.reset();
		m_vuMem0.reset();
		m_microMem0.reset();
		m_vuMem1.reset();
		m_microMem1.reset();
	};
	AddComponent(std::move(memories));

	// The IOP side: first after the machine's own members. Its kernel's
	// members come and go with the kernel, so they are listed when asked.
	COMPONENT iop;
	iop.listStateMembers = [this]() { return m_iop.GetStateMemberNames(); };
	iop.absentFromOlderArchives = true;
	iop.saveState = [this](Framework::CZipArchiveWriter& archive) { m_iop.SaveState(archive); };
	iop.loadState = [this](Framework::CZipArchiveReader& archive) { m_iop.LoadState(archive); };
	// The reset releases the kernel: the machine attaches its own again,
	// and resets it once the rest of the machine is reset.
	iop.reset = [this]()
	{
		m_iop.Reset();
		m_iop.SetBios(m_iopOs);
	};
	iop.blockCaches = {&m_iop.m_executor};
	AddComponent(std::move(iop));

	// The GS handler comes and goes; its members are there whenever a state
	// is saved or loaded, which needs a handler.
	COMPONENT gs;
	gs.stateMembers = CGSHandler::GetStateMemberNames();
	gs.saveState = [this](Framework::CZipArchiveWriter& archive) { m_gs->SaveState(archive); };
	gs.loadState = [this](Framework::CZipArchiveReader& archive) { m_gs->LoadState(archive); };
	gs.reset = [this]()
	{
		if(m_gs != nullptr)
		{
			GSHandlerReset();
		}
	};
	AddComponent(std::move(gs));
	AddIoRange({GS_PRIVILEGED_BEGIN, GS_PRIVILEGED_END,
	            [](CPS2VM& vm, uint32_t address)
	            { return (vm.m_gs != nullptr) ? vm.GSHandlerReadPrivilegedRegister(address) : 0; },
	            [](CPS2VM& vm, uint32_t address, uint32_t value)
	            {
		            if(vm.m_gs != nullptr)
		            {
			            vm.GSHandlerWritePrivilegedRegister(address, value);
		            }
	            }});

	COMPONENT dmac;
	dmac.stateMembers = CDMAC::GetStateMemberNames();
	dmac.saveState = [this](Framework::CZipArchiveWriter& archive) { m_dmac->SaveState(archive); };
	dmac.loadState = [this](Framework::CZipArchiveReader& archive) { m_dmac->LoadState(archive); };
	dmac.reset = [this]() { m_dmac->Reset(); };
	AddComponent(std::move(dmac));
	// Starting channel 3 lets the IPU's held output go to it. Before the
	// controller's range, which handles the rest.
	AddIoRange({DMAC_IPU_OUT_CHCR, DMAC_IPU_OUT_CHCR, nullptr,
	            [](CPS2VM& vm, uint32_t address, uint32_t value)
	            {
		            vm.m_dmac->SetRegister(address, value);
		            if(value & Dmac::CChannel::CHCR_STR)
		            {
			            vm.m_ipu->RequestFlush();
		            }
	            }});
	IoReadHandler dmacRead = [](CPS2VM& vm, uint32_t address) { return vm.m_dmac->GetRegister(address); };
	IoWriteHandler dmacWrite = [](CPS2VM& vm, uint32_t address, uint32_t value)
	{ vm.m_dmac->SetRegister(address, value); };
	AddIoRange({DMAC_BEGIN, DMAC_END, dmacRead, dmacWrite});
	AddIoRange({DMAC_ENABLE_BEGIN, DMAC_ENABLE_END, dmacRead, dmacWrite});

	COMPONENT gif;
	gif.reset = [this]() { m_gif->Reset(); };
	AddComponent(std::move(gif));
	m_dmac->GetChannel(2).receiver = [this](uint32_t address, uint32_t count, uint32_t param, bool tag)
	{ return m_gif->ReceiveDma(address, count, param, tag); };

	COMPONENT intc;
	intc.stateMembers = CINTC::GetStateMemberNames();
	intc.saveState = [this](Framework::CZipArchiveWriter& archive) { m_intc.SaveState(archive); };
	intc.loadState = [this](Framework::CZipArchiveReader& archive) { m_intc.LoadState(archive); };
	intc.reset = [this]() { m_intc.Reset(); };
	AddComponent(std::move(intc));

	COMPONENT sif;
	sif.stateMembers = CSIF::GetStateMemberNames();
	sif.absentFromOlderArchives = true;
	sif.saveState = [this](Framework::CZipArchiveWriter& archive) { m_sif->SaveState(archive); };
	sif.loadState = [this](Framework::CZipArchiveReader& archive) { m_sif->LoadState(archive); };
	sif.reset = [this]() { m_sif->Reset(); };
	AddComponent(std::move(sif));
	m_dmac->receiveSif0 = [this](uint32_t address, uint32_t size, uint32_t param, bool tag)
	{ return m_sif->ReceiveSif0(address, size, param, tag); };
	m_dmac->receiveSif1 = [this](uint32_t address, uint32_t size, uint32_t param, bool tag)
	{ return m_sif->ReceiveSif1(address, size, param, tag); };
	AddIoRange({CINTC::INTC_STAT, CINTC::INTC_STAT, [](CPS2VM& vm, uint32_t) { return vm.m_intc.GetStat(); },
	            [](CPS2VM& vm, uint32_t, uint32_t value) { vm.m_intc.WriteStat(value); }});
	AddIoRange({CINTC::INTC_MASK, CINTC::INTC_MASK, [](CPS2VM& vm, uint32_t) { return vm.m_intc.GetMask(); },
	            [](CPS2VM& vm, uint32_t, uint32_t value) { vm.m_intc.WriteMask(value); }});
	// The rest of the controller's block reads as zero and ignores writes.
	AddIoRange({INTC_BEGIN, INTC_END, &ReadZero, &IgnoreWrite});

	COMPONENT vif;
	vif.stateMembers = CVIF::GetStateMemberNames();
	vif.absentFromOlderArchives = true;
	vif.saveState = [this](Framework::CZipArchiveWriter& archive) { m_vif->SaveState(archive); };
	vif.loadState = [this](Framework::CZipArchiveReader& archive) { m_vif->LoadState(archive); };
	vif.reset = [this]() { m_vif->Reset(); };
	// An archive from before the VIF joined starts it afresh.
	vif.loadOlderArchive = vif.reset;
	vif.blockCaches = {&m_vif->GetVpu0().GetExecutor(), &m_vif->GetVpu1().GetExecutor()};
	// VU0 never runs micro programs here; VU1 stops only while it runs.
	vif.mustBreak = [this]()
	{
		CVPU1& vpu1 = m_vif->GetVpu1();
		return vpu1.IsRunning() && vpu1.GetExecutor().MustBreak();
	};
	AddComponent(std::move(vif));
	m_dmac->GetChannel(0).receiver = [this](uint32_t address, uint32_t count, uint32_t param, bool tag)
	{ return m_vif->ReceiveVif0(address, count, param, tag); };
	m_dmac->GetChannel(1).receiver = [this](uint32_t address, uint32_t count, uint32_t param, bool tag)
	{ return m_vif->ReceiveVif1(address, count, param, tag); };

	COMPONENT timer;
	timer.reset = [this]() { m_timer.Reset(); };
	AddComponent(std::move(timer));
	// The timers' registers are not modelled: reads give 0, writes do nothing.
	AddIoRange({TIMER_BEGIN, TIMER_END, &ReadZero, &IgnoreWrite});

	// The EE's debug character output is not supported; reading it is an
	// unhandled access like any other.
	AddIoRange({EE_DEBUG_OUTPUT, EE_DEBUG_OUTPUT, nullptr,
	            [](CPS2VM&, uint32_t, uint32_t) { throw std::runtime_error("Not implemented."); }});

	// fileio's protocol and kept words, a member of their own: an archive
	// from before it keeps the protocol the running program picked.
	COMPONENT fileIo;
	fileIo.stateMembers = {Iop::CFileIo::STATE_MEMBER};
	fileIo.absentFromOlderArchives = true;
	fileIo.saveState = [this](Framework::CZipArchiveWriter& archive) { m_iopOsPtr->GetFileIo()->SaveState(archive); };
	fileIo.loadState = [this](Framework::CZipArchiveReader& archive) { m_iopOsPtr->GetFileIo()->LoadState(archive); };
	AddComponent(std::move(fileIo));

	RegisterPadModules();
}

// The IOP's pad modules come with its kernel's reset; their members are the
// archive's last. They joined after archives were first written: an archive
// without them finds no pad area and no socket, as a fresh kernel has.
void CPS2VM::RegisterPadModules()
{
	static_assert(static_cast<uint32_t>(EeRam::SIZE) == static_cast<uint32_t>(PS2::EE_RAM_SIZE),
	              "The pad modules bound their writes to EE RAM.");

	COMPONENT dbcman;
	dbcman.archiveMemberPattern = Iop::CDbcMan::GetStateMemberPattern();
	dbcman.absentFromOlderArchives = true;
	dbcman.saveState = [this](Framework::CZipArchiveWriter& archive)
	{
		if(Iop::CDbcMan* module = m_iopOsPtr->GetDbcman())
		{
			module->SaveState(archive);
		}
	};
	dbcman.loadState = [this](Framework::CZipArchiveReader& archive)
	{
		if(Iop::CDbcMan* module = m_iopOsPtr->GetDbcman())
		{
			module->LoadState(archive);
		}
	};
	dbcman.loadOlderArchive = [this]()
	{
		if(Iop::CDbcMan* module = m_iopOsPtr->GetDbcman())
		{
			module->Reset();
		}
	};
	AddComponent(std::move(dbcman));

	COMPONENT padman;
	padman.stateMembers = Iop::CPadMan::GetStateMemberNames();
	padman.absentFromOlderArchives = true;
	padman.saveState = [this](Framework::CZipArchiveWriter& archive)
	{
		if(Iop::CPadMan* module = m_iopOsPtr->GetPadman())
		{
			module->SaveState(archive);
		}
	};
	padman.loadState = [this](Framework::CZipArchiveReader& archive)
	{
		if(Iop::CPadMan* module = m_iopOsPtr->GetPadman())
		{
			module->LoadState(archive);
		}
	};
	padman.loadOlderArchive = [this]()
	{
		if(Iop::CPadMan* module = m_iopOsPtr->GetPadman())
		{
			module->Reset();
		}
	};
	AddComponent(std::move(padman));
}

void CPS2VM::RegisterIpu()
{
	COMPONENT ipu;
	ipu.reset = [this]() { ResetIpu(); };
	// Nothing of it is saved; a load starts it afresh like a reset.
	ipu.loadState = [this](Framework::CZipArchiveReader&) { ResetIpu(); };
	AddComponent(std::move(ipu));
	IoWriteHandler ipuWrite = [](CPS2VM& vm, uint32_t address, uint32_t value)
	{
		vm.m_ipu->SetRegister(address, value);
		if(address == CIPU::IPU_CTRL && (value & CIPU::CTRL_RST))
		{
			// The unit has reset itself; the transfer it fed stops too.
			vm.StopIpuOutputChannel();
		}
	};
	AddIoRange({CIPU::REGISTERS_BEGIN, CIPU::REGISTERS_END,
	            [](CPS2VM& vm, uint32_t address) { return vm.m_ipu->GetRegister(address); }, ipuWrite});
	// Only writes: the output FIFO's read port is not modelled.
	AddIoRange({IPU_FIFO_WRITE_BEGIN, IPU_FIFO_WRITE_END, nullptr, ipuWrite});

	m_dmac->GetChannel(4).receiver = [this](uint32_t address, uint32_t count, uint32_t, bool tag)
	{ return m_ipu->ReceiveDma(address, count, tag, m_ram.get()); };
	m_ipu->SetOutputSink([this](const void* data, uint32_t count) { return m_dmac->ReceiveFromIpu(data, count); });
}

void CPS2VM::ResetIpu()
{
	// Returns once the IPU thread has let go of its command; then the
	// transfer it was feeding stops, so nothing stale reaches memory.
	m_ipu->Reset();
	StopIpuOutputChannel();
}

void CPS2VM::StopIpuOutputChannel()
{
	m_dmac->SetRegister(DMAC_IPU_OUT_CHCR, m_dmac->GetRegister(DMAC_IPU_OUT_CHCR) & ~Dmac::CChannel::CHCR_STR);
}

void CPS2VM::AddComponent(COMPONENT component)
{
	m_blockCaches.insert(m_blockCaches.end(), component.blockCaches.begin(), component.blockCaches.end());
	if(component.mustBreak)
	{
		m_breakTests.push_back(component.mustBreak);
	}
	else
	{
		for(CMipsExecutor* blockCache : component.blockCaches)
		{
			m_breakTests.push_back([blockCache]() { return blockCache->MustBreak(); });
		}
	}
	m_components.push_back(std::move(component));
}

CPS2VM::~CPS2VM()
{
	Destroy();
	m_os.reset();
	// The IOP side lets go of the kernel first; the machine's reference is
	// the last.
	m_iop.SetBios(nullptr);
	m_iopOsPtr = nullptr;
	m_iopOs.reset();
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

	// The EE's instruction set with its 128-bit extensions, its system
	// coprocessor, FPU and VU0 macro mode.
	m_ee.instructionSet = &m_eeArch;
	m_ee.coprocessors[0] = &m_eeCop0;
	m_ee.coprocessors[1] = &m_eeFpu;
	m_ee.coprocessors[2] = &m_eeCop2;
	CPS2OS::InstallAddressTranslator(m_ee);
	m_vu0.instructionSet = &m_vu0Arch;
	m_vu1.instructionSet = &m_vu1Arch;
	m_vu0.addressTranslator = &CMIPSCpu::TranslateAddressDefault;
	m_vu1.addressTranslator = &CMIPSCpu::TranslateAddressDefault;
	m_ee.tickCheck = &CPS2VM::EeTickCheck;
	m_ee.tickCheckParam = this;
	m_ee.exceptionReturnHandler = &CPS2VM::EeExceptionReturn;
	m_ee.exceptionReturnParam = this;
	m_vu1.tickCheck = &CPS2VM::Vu1TickCheck;
	m_vu1.tickCheckParam = this;

	RegisterCdrom0Preference();
	Reset();

	printf("PS2VM: Created PS2 Virtual Machine.\r\n");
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
	// The IPU thread may wait for input that will never come, or be writing
	// into EE RAM: it ends before any memory goes.
	m_ipu->Stop();
	m_pad.reset();
	UnmountCdrom0();
	for(auto component = m_components.rbegin(); component != m_components.rend(); ++component)
	{
		if(component->destroy)
		{
			component->destroy();
		}
	}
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

	// The kernel lets go of its executable first: the debugger saves the
	// executable's tags before the contexts' lists are emptied.
	m_os->Release();
	ClearBlockCaches();
	for(const COMPONENT& component : m_components)
	{
		if(component.reset)
		{
			component.reset();
		}
	}
	m_os->Initialize();

	// The IOP kernel rebuilds its modules over the cleared IOP RAM, with a
	// SIF manager bound to this machine's SIF. Then the disc and the file
	// devices.
	m_iopOsPtr->Reset(new Iop::CSifManPs2(*m_sif, m_ram.get(), m_iop.m_ram));
	MountCdrom0FromPreference();
	RegisterIopDevices();

	m_frameSkip = ReadFrameSkipPreference();
	m_vblankTicks = ONSCREEN_TICKS;
	m_inVblank = false;

	RegisterPadListeners();
}

void CPS2VM::RegisterIopDevices()
{
	Iop::CIoman* ioman = m_iopOsPtr->GetIoman();
	CAppConfig& config = CAppConfig::GetInstance();
	ioman->RegisterDevice("host", std::make_shared<Iop::Ioman::CDirectoryDevice>(config, PREF_PS2_HOST_DIRECTORY));
	ioman->RegisterDevice("mc0", std::make_shared<Iop::Ioman::CDirectoryDevice>(config, PREF_PS2_MC0_DIRECTORY));
	ioman->RegisterDevice("mc1", std::make_shared<Iop::Ioman::CDirectoryDevice>(config, PREF_PS2_MC1_DIRECTORY));
	ioman->RegisterDevice("cdrom0", std::make_shared<Iop::Ioman::CIsoDevice>([this]() { return m_cdrom0.get(); }));
	// What the servers and the disc modules write into EE RAM may be code
	// the EE compiled before: a game's overlays, a loader's executable. (The
	// kernel clears the IOP's own.)
	auto clearEeBlocks = [this](uint32_t address, uint32_t size) { ClearWrittenBlocks(m_executor, address, size); };
	m_iopOsPtr->GetFileIo()->SetEeRamWriteHandler(clearEeBlocks);
	m_iopOsPtr->GetMcserv()->SetEeRamWriteHandler(clearEeBlocks);
	m_iopOsPtr->GetCdvdfsv()->SetEeWriteHandler(clearEeBlocks);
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
	// The kernel's reset made new ones.
	if(Iop::CDbcMan* dbcman = m_iopOsPtr->GetDbcman())
	{
		m_pad->InsertListener(dbcman);
	}
	if(Iop::CPadMan* padman = m_iopOsPtr->GetPadman())
	{
		m_pad->InsertListener(padman);
	}
}

uint32_t CPS2VM::ReadFrameSkipPreference()
{
	auto preference = CAppConfig::GetInstance().FindIntegerPreference(PREF_PS2_FRAMESKIP);
	return preference ? ClampFrameSkip(preference->GetValue()) : 0;
}

void CPS2VM::ClearBlockCaches()
{
	// Compiled code may no longer match the memory it came from.
	for(CMipsExecutor* blockCache : m_blockCaches)
	{
		blockCache->Clear();
	}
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
	ResumeStalledChannels();
	// Channel 3 ends on the IPU thread, which leaves the EE's condition to
	// this one.
	m_dmac->UpdateCpCond0AfterIpu();
	// Chains that stopped at a start's limit go on, one limit's worth a
	// pass; while D_ENABLE holds the controller they wait.
	for(Dmac::CChannel* channel : m_limitedChannels)
	{
		if(channel->IsStoppedAtLimit() && m_dmac->GetDEnable() == 0)
		{
			channel->Execute();
		}
	}
	ExecuteEe();
	CheckIdle();
	// The IOP counts its own time; without a kernel it doesn't run.
	m_iop.ExecuteCpu(m_singleStepIop);
	ExecuteVu1();
	BreakAfterPass();
}

void CPS2VM::ResumeStalledChannels()
{
	// Transfers to VIF0, VIF1 and the IPU go on, but not into a VIF that
	// waits for its running vector unit.
	auto waitsForUnit = [](const CVPU& vpu) { return vpu.IsRunning() && (vpu.GetStat() & CVPU::STAT_VEW) != 0; };
	CVPU1& vpu1 = m_vif->GetVpu1();
	if((vpu1.GetStat() & CVPU::STAT_VEW) != 0 && !vpu1.IsRunning())
	{
		// A command that met the running unit at the end of a transfer
		// would otherwise wait for the next transfer.
		m_vif->ResumeVif1();
	}
	if(!waitsForUnit(m_vif->GetVpu0()))
	{
		m_stalledChannels[0]->Execute();
	}
	if(!waitsForUnit(vpu1))
	{
		m_stalledChannels[1]->Execute();
	}
	m_stalledChannels[2]->Execute();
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
		// A packet for the EE lands while it is outside an exception.
		if((state.cop0[COP0_STATUS] & STATUS_EXL) == 0)
		{
			m_sif->ProcessPackets();
		}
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
				m_os->SaveInterruptedState();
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

void CPS2VM::ClearWrittenBlocks(CMipsExecutor& executor, uint32_t address, uint32_t size)
{
	if(size != 0)
	{
		uint64_t last = static_cast<uint64_t>(address) + size - 1;
		executor.ClearActiveBlocksInRange(address, static_cast<uint32_t>(std::min<uint64_t>(last, 0xFFFFFFFF)));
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

void CPS2VM::ExecuteVu1()
{
	CVPU1& vpu1 = m_vif->GetVpu1();
	if(vpu1.IsRunning())
	{
		vpu1.ExecuteMicroProgram(m_singleStepVu1);
	}
}

void CPS2VM::BreakAfterPass()
{
	bool mustBreak = m_singleStepEe || m_singleStepIop || m_singleStepVu1;
	for(const auto& breakTest : m_breakTests)
	{
		mustBreak = mustBreak || breakTest();
	}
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

void CPS2VM::EeExceptionReturn(CMIPSCpu* context, uint32_t address)
{
	if(address == CPS2OS::BIOS_ADDRESS_INTERRUPT_RETURN)
	{
		static_cast<CPS2VM*>(context->exceptionReturnParam)->m_os->RestoreInterruptedState();
	}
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
	// A skipped frame's geometry is dropped before it reaches VU1.
	m_vif->SetEnabled(draw);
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

CVuExecutor& CPS2VM::GetVu0Executor()
{
	return m_vif->GetVpu0().GetExecutor();
}

CVuExecutor& CPS2VM::GetVu1Executor()
{
	return m_vif->GetVpu1().GetExecutor();
}

void CPS2VM::StartVu1MicroProgram(uint32_t address)
{
	m_vu1.state.pc = address & (PS2::MICROMEM1_SIZE - 1);
	m_vu1.state.hasException = 0;
	m_vif->SetVpuStatBits(CVIF::VPU_STAT_VU1_RUNNING);
}

bool CPS2VM::IsVu1Running() const
{
	return m_vif->GetVpu1().IsRunning();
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

CTimer& CPS2VM::GetTimer()
{
	return m_timer;
}

CDMAC& CPS2VM::GetDmac()
{
	return *m_dmac;
}

CGIF& CPS2VM::GetGif()
{
	return *m_gif;
}

CSIF& CPS2VM::GetSif()
{
	return *m_sif;
}

Iop::CSubSystem& CPS2VM::GetIop()
{
	return m_iop;
}

CIopBios& CPS2VM::GetIopOs()
{
	return *m_iopOsPtr;
}

CVIF& CPS2VM::GetVif()
{
	return *m_vif;
}

CIPU& CPS2VM::GetIpu()
{
	return *m_ipu;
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
