/*
 * Builds the host side of the IOP kernel and answers the guest traps that reach it. Reset writes
 * the stubs into low RAM, empties the record tables and registers the host modules in a map that
 * owns them, with plain member pointers as shortcuts into it. From then on HandleException is the
 * way in: a SYSCALL from a stub ends a thread, leaves an interrupt or idles, while another
 * trapping word goes through InvokeModule to the module its import table names. Time and the
 * records live in IOP RAM, so SaveState adds just the dynamic modules' table addresses and what
 * m_sifCmd saves.
 */
#include "iop/bios/IopBios.h"
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include "framework/ZipArchiveReader.h"
#include "framework/ZipArchiveWriter.h"
#include "framework/state/StructCollectionStateFile.h"
#include "framework/xml/Node.h"
#include "iop/bios/IopRam.h"
#include "iop/modules/Cdvdfsv.h"
#include "iop/modules/Cdvdman.h"
#include "iop/modules/DbcMan.h"
#include "iop/modules/DbcMan320.h"
#include "iop/modules/Dynamic.h"
#include "iop/modules/FileIo.h"
#include "iop/modules/Intrman.h"
#include "iop/modules/Ioman.h"
#include "iop/modules/LibSd.h"
#include "iop/modules/McServ.h"
#include "iop/modules/Loadcore.h"
#include "iop/modules/Modload.h"
#include "iop/modules/PadMan.h"
#include "iop/modules/SifCmd.h"
#include "iop/modules/SifMan.h"
#include "iop/modules/Stdio.h"
#include "iop/modules/Sysclib.h"
#include "iop/modules/Sysmem.h"
#include "iop/modules/Thbase.h"
#include "iop/modules/Thevent.h"
#include "iop/modules/Thsema.h"
#include "iop/modules/Timrman.h"
#include "iop/modules/Vblank.h"
#include "mips/HexString.h"
#include "mips/MIPSAssembler.h"
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"
#include "mips/MipsExecutor.h"

// The reset, the exception entry with its module calls, the module list,
// the state and the debug tags.

namespace
{
	// HandleException compares the whole word, so a SYSCALL with a nonzero code field doesn't
	// count as one from the stubs.
	const uint32_t SYSCALL_WORD = 0x0000000C;
	const uint32_t JR_RA_WORD = 0x03E00008;
	// The names from here to the tags are stored in files: changing one breaks the match with
	// states and tag files already written.
	const char* const STATE_DYNAMIC_MODULES = "iopbios/dyn_modules.xml";
	const char* const STATE_IMPORT_TABLE_ADDRESS = "ImportTableAddress";
	const char* const TAG_MODULES = "modules";
	const char* const TAG_MODULE = "module";
	const char* const TAG_MODULE_NAME = "name";
	const char* const TAG_MODULE_BEGIN = "beginAddress";
	const char* const TAG_MODULE_END = "endAddress";
	// Names in import tables are short; a string that runs on through
	// unmapped memory stops here.
	const size_t MAX_STRING_LENGTH = 0x10000;
}

CIopBios::CIopBios(CMIPSCpu& cpu, uint8_t* ram)
    : m_cpu(cpu)
    , m_ram(ram)
{
}

CIopBios::~CIopBios()
{
	// Leaving this to the members' own destructors would destroy the modules in the map's name
	// order, with the SIF manager possibly going before modules that point into it.
	ClearModules();
}

void CIopBios::Reset(Iop::CSifMan* sifMan)
{
	// The manager is held here until its turn in the map comes, because sysmem and loadcore need
	// its address before it is registered.
	std::unique_ptr<Iop::CSifMan> ownedSifMan(sifMan != nullptr ? sifMan : new Iop::CSifManNull());
	WriteStubs();
	SetCurrentTime(INITIAL_TIME);
	// Ids start at 1, so a head of 0 stands for an empty list.
	SetRunningListHead(0);
	SetCurrentThreadId(INVALID_ID);
	// With this bit clear HandleInterrupt returns at once and no handler would ever be entered.
	m_cpu.state.cop0[COP0_STATUS] |= IopRam::STATUS_IE;
	m_rescheduleNeeded = false;

	for(uint32_t id = 1; id <= MAX_THREAD; id++)
	{
		// Clearing inUse is enough to free a record: lookups by id answer null for it, whatever
		// its other fields still hold.
		GetThreadRecord(id)->inUse = 0;
	}
	for(uint32_t i = 0; i < MAX_SEMAPHORE; i++)
	{
		reinterpret_cast<SEMAPHORE*>(m_ram + SEMAPHORE_BASE_ADDRESS)[i].inUse = 0;
	}
	for(uint32_t i = 0; i < MAX_INTRHANDLER; i++)
	{
		reinterpret_cast<INTRHANDLER*>(m_ram + INTRHANDLER_BASE_ADDRESS)[i].inUse = 0;
	}

	m_moduleTags.clear();
	// Modules of the previous run go before new ones are made. RegisterModule would otherwise
	// treat each of them as a replacement and put the old SIF manager on the retired list.
	ClearModules();

	// The order fixes where sysmem places the modules' guest memory.
	m_stdio = new Iop::CStdio(m_ram);
	RegisterModule(m_stdio);
	m_ioman = new Iop::CIoman(m_ram, m_config);
	RegisterModule(m_ioman);
	m_sysmem = new Iop::CSysmem(m_ram, ownedSifMan.get());
	RegisterModule(m_sysmem);
	m_modload = new Iop::CModload(*this, m_ram);
	RegisterModule(m_modload);
	RegisterModule(new Iop::CSysclib(m_ram));
	RegisterModule(new Iop::CLoadcore(*this, m_ram, *ownedSifMan));
	RegisterModule(new Iop::CThbase(*this, m_ram));
	RegisterModule(new Iop::CThsema(*this, m_ram));
	RegisterModule(new Iop::CThevent());
	RegisterModule(new Iop::CTimrman(*this));
	RegisterModule(new Iop::CIntrman(*this, m_ram));
	RegisterModule(new Iop::CVblank(*this));
	// Sectors read into IOP RAM may land on code the IOP has compiled.
	auto invalidateCode = [this](uint32_t address, uint32_t size) { InvalidateCode(address, size); };
	m_cdvdman = new Iop::CCdvdman(m_ram);
	m_cdvdman->SetWriteHandler(invalidateCode);
	RegisterModule(m_cdvdman);
	// Ownership passes from the local pointer to the map in these two lines; m_sifMan stays as a
	// plain pointer for the modules made below.
	m_sifMan = ownedSifMan.release();
	RegisterModule(m_sifMan);
	m_sifCmd = new Iop::CSifCmd(*this, *m_sifMan, *m_sysmem, m_ram);
	RegisterModule(m_sifCmd);
	m_fileIo = new Iop::CFileIo(*m_sifMan, *m_ioman);
	RegisterModule(m_fileIo);
	m_cdvdfsv = new Iop::CCdvdfsv(m_sifMan, m_ram);
	m_cdvdfsv->SetIopWriteHandler(invalidateCode);
	RegisterModule(m_cdvdfsv);
	RegisterModule(new Iop::CLibSd(*m_sifMan, m_libsdCounter));
	m_mcserv = new Iop::CMcServ(*m_sifMan, m_config);
	RegisterModule(m_mcserv);
	m_dbcman = new Iop::CDbcMan(*m_sifMan);
	RegisterModule(m_dbcman);
	RegisterModule(new Iop::CDbcMan320(*m_sifMan, *m_dbcman));
	m_padman = new Iop::CPadMan(*m_sifMan);
	RegisterModule(m_padman);

	// Packets for the EE are staged here.
	m_sifMan->SetDmaBuffer(m_sysmem->AllocateMemory(SIF_DMA_BUFFER_SIZE), SIF_DMA_BUFFER_SIZE);

	// This comes last because the stubs, the empty tables and the modules must all be in place
	// before a choice is made about what runs.
	Reschedule();
}

// Writes three stubs of two words each, one straight after the other. The list's order must
// therefore match the address constants: thread finish at 0x110, return from exception at 0x118,
// idle at 0x120. Each loads its number into v0 and traps, and HandleException reads v0 to tell
// them apart.
void CIopBios::WriteStubs()
{
	CMIPSAssembler assembler(reinterpret_cast<uint32_t*>(m_ram + THREAD_FINISH_ADDRESS));
	for(uint32_t number : {SYSCALL_THREAD_FINISH, SYSCALL_RETURN_FROM_EXCEPTION, SYSCALL_IDLE})
	{
		assembler.ADDIU(IopRam::REG_V0, 0, static_cast<uint16_t>(number));
		assembler.SYSCALL();
	}
	// A return after the stubs ends the executor's scan for the end of
	// their function there.
	const uint32_t returnWords[] = {JR_RA_WORD, 0};
	// The words land at 0x128, right behind the idle stub: a jump to ra and a zero word for its
	// delay slot.
	memcpy(m_ram + IDLE_FUNCTION_ADDRESS + 8, returnWords, sizeof(returnWords));
}

void CIopBios::ClearModules()
{
	m_stdio = nullptr;
	m_sysmem = nullptr;
	m_cdvdman = nullptr;
	m_cdvdfsv = nullptr;
	m_modload = nullptr;
	m_ioman = nullptr;
	m_fileIo = nullptr;
	m_sifCmd = nullptr;
	// These pointers don't own their modules, so the list is emptied before the map destroys what
	// they point to.
	m_dynamicModules.clear();
	// Modules are destroyed before the SIF manager their servers sit in.
	std::unique_ptr<Iop::CModule> sifMan;
	// The SIF manager is moved out of the map into a local, which is destroyed when the function
	// ends, after both clears below. The pointer comparison makes sure that the entry under its id
	// really is this object.
	if(m_sifMan != nullptr)
	{
		auto entry = m_modules.find(m_sifMan->GetId());
		if(entry != m_modules.end() && entry->second.get() == m_sifMan)
		{
			sifMan = std::move(entry->second);
			m_modules.erase(entry);
		}
	}
	m_dbcman = nullptr;
	m_mcserv = nullptr;
	m_padman = nullptr;
	m_modules.clear();
	m_retiredModules.clear();
	m_sifMan = nullptr;
}

void CIopBios::RegisterModule(Iop::CModule* module)
{
	// Ownership is taken before anything else, so the module is freed if a later step throws.
	std::unique_ptr<Iop::CModule> owned(module);
	std::string id = owned->GetId();
	auto existing = m_modules.find(id);
	if(existing != m_modules.end())
	{
		// A guest library may take a host module's name: nothing may keep
		// pointing at the module it replaces.
		Iop::CModule* replaced = existing->second.get();
		// Without this, DeleteDynamicModules and SaveState would follow a pointer to a destroyed
		// module when a guest registers the same library name twice.
		m_dynamicModules.erase(std::remove(m_dynamicModules.begin(), m_dynamicModules.end(), replaced),
		                       m_dynamicModules.end());
		if(replaced == m_stdio)
		{
			m_stdio = nullptr;
		}
		if(replaced == m_sysmem)
		{
			m_sysmem = nullptr;
		}
		if(replaced == m_modload)
		{
			m_modload = nullptr;
		}
		if(replaced == m_sifMan)
		{
			// Servers still point into it: it lives on until the reset.
			m_retiredModules.push_back(std::move(existing->second));
			m_sifMan = nullptr;
		}
	}
	// The assignment destroys the module that held the id, unless it was moved to the retired list
	// above.
	m_modules[id] = std::move(owned);
}

// Null when no module has the id. The map keeps ownership, so the pointer is good only until the
// module is replaced or the next Reset.
Iop::CModule* CIopBios::FindModule(const std::string& id) const
{
	auto module = m_modules.find(id);
	return (module != m_modules.end()) ? module->second.get() : nullptr;
}

// Null before the first Reset, and again once a guest library has taken the module's id;
// LoadProgram checks for this before it allocates.
Iop::CSysmem* CIopBios::GetSysmem() const
{
	return m_sysmem;
}

Iop::CSifMan* CIopBios::GetSifman() const
{
	return m_sifMan;
}

Iop::CSifCmd* CIopBios::GetSifcmd() const
{
	return m_sifCmd;
}

Iop::CStdio* CIopBios::GetStdio() const
{
	return m_stdio;
}

Iop::CCdvdman* CIopBios::GetCdvdman() const
{
	return m_cdvdman;
}

Iop::CCdvdfsv* CIopBios::GetCdvdfsv() const
{
	return m_cdvdfsv;
}

Iop::CModload* CIopBios::GetModload() const
{
	return m_modload;
}

void CIopBios::SetCodeCache(CMipsExecutor* executor)
{
	m_codeCache = executor;
}

void CIopBios::InvalidateCode(uint32_t address, uint32_t size)
{
	if(m_codeCache == nullptr || size == 0)
	{
		return;
	}
	// Blocks are keyed by the guest address the CPU ran them at: the
	// kernel's modules run in the unmapped low segment.
	uint64_t last = static_cast<uint64_t>(address) + size - 1;
	// The sum is made in 64 bits so that a range at the top of the address space doesn't wrap:
	// address 0xFFFFFFF0 with size 0x20 gives 0x10000000F, which is cut to 0xFFFFFFFF. The end
	// passed is the last byte, not the one after it.
	m_codeCache->ClearActiveBlocksInRange(address, static_cast<uint32_t>(std::min<uint64_t>(last, 0xFFFFFFFF)));
}

Iop::CDbcMan* CIopBios::GetDbcman() const
{
	return m_dbcman;
}

Iop::CMcServ* CIopBios::GetMcserv() const
{
	return m_mcserv;
}

Iop::CPadMan* CIopBios::GetPadman() const
{
	return m_padman;
}

Iop::CIoman* CIopBios::GetIoman() const
{
	return m_ioman;
}

Iop::CFileIo* CIopBios::GetFileIo() const
{
	return m_fileIo;
}

void CIopBios::SetConfig(Framework::CConfig* config)
{
	m_config = config;
}

//---------------------------------------------------------------------------
// Exceptions: the kernel's system calls and module calls

void CIopBios::HandleException()
{
	MIPSCPUSTATE& state = m_cpu.state;
	m_rescheduleNeeded = false;
	// Cleared first: a service that throws must not leave the exception
	// pending for the next slice to run again.
	state.hasException = 0;
	// EPC holds the address of the trapping instruction; the word there decides between a kernel
	// call and a module call.
	uint32_t epc = state.cop0[COP0_EPC];
	uint32_t word = m_cpu.memoryMap->GetInstruction(epc);
	if(word == SYSCALL_WORD)
	{
		switch(state.gpr[IopRam::REG_V0].w[0])
		{
		case SYSCALL_THREAD_FINISH:
		{
			uint32_t current = GetCurrentThreadId();
			// With no current thread, as inside an interrupt handler, the call does nothing.
			if(GetThread(current) != nullptr)
			{
				DeleteThread(current);
				// The id is dropped along with the record, so that the switch below finds no
				// current thread to go back to.
				SetCurrentThreadId(INVALID_ID);
				m_rescheduleNeeded = true;
			}
			break;
		}
		case SYSCALL_RETURN_FROM_EXCEPTION:
			// This case and the idle one reschedule by themselves, so they don't raise the flag.
			ReturnFromException();
			break;
		case SYSCALL_IDLE:
			Reschedule();
			break;
		default:
			break;
		}
	}
	else
	{
		InvokeModule();
	}
	if(m_rescheduleNeeded)
	{
		// The switch waits until the call above has returned, since Reschedule may put another
		// thread's registers into the CPU state that the module was working on.
		m_rescheduleNeeded = false;
		Reschedule();
	}
}

// Finds which module function a trap means by walking back, word by word, to the head of the
// import table around it. The name 12 bytes after the head selects the module and the trap's low
// 16 bits the function. A trap outside RAM, a walk that finds no head or an unknown name leaves
// the registers as they are.
void CIopBios::InvokeModule()
{
	MIPSCPUSTATE& state = m_cpu.state;
	uint32_t epc = state.cop0[COP0_EPC];
	uint32_t trapOffset = 0;
	if(!IopRam::Translate(epc, trapOffset))
	{
		return;
	}
	uint32_t trap = 0;
	memcpy(&trap, m_ram + (trapOffset & ~3U), 4);
	// The trap stands in an import stub: the table's head lies a little
	// before it. The walk stays inside RAM and stops after 4 KiB.
	uint32_t offset = trapOffset & ~3U;
	bool found = false;
	for(uint32_t distance = 0; distance <= MAX_IMPORT_TABLE_WALK; distance += 4)
	{
		uint32_t word = 0;
		memcpy(&word, m_ram + offset, 4);
		if(word == IMPORT_TABLE_HEAD)
		{
			found = true;
			break;
		}
		// Offset 0 has been looked at by now; another step back would wrap below the start of RAM.
		if(offset < 4)
		{
			break;
		}
		offset -= 4;
	}
	if(!found)
	{
		return;
	}
	// The distance is taken from EPC, which keeps the guest's own address segment for ReadString.
	// With EPC 0x12348 at the same RAM offset and the head at 0x12320, the distance is 0x28 and
	// the name starts at 0x1232C.
	uint32_t head = epc - (trapOffset - offset);
	std::string name = ReadString(head + 12);
	if(Iop::CModule* module = FindModule(name))
	{
		module->Invoke(m_cpu, trap & 0xFFFF);
	}
}

std::string CIopBios::ReadString(uint32_t address) const
{
	std::string result;
	for(size_t i = 0; i < MAX_STRING_LENGTH; i++)
	{
		uint8_t byte = m_cpu.memoryMap->GetByte(address + static_cast<uint32_t>(i));
		if(byte == 0)
		{
			break;
		}
		// A name that fills its field has no zero of its own and runs into the next word. If that
		// is JR_RA_WORD, stored as 08 00 E0 03, the 08 is dropped here and the 00 ends the name.
		if(byte >= 0x10)
		{
			result += static_cast<char>(byte);
		}
	}
	return result;
}

void CIopBios::CountTicks(uint32_t ticks)
{
	SetCurrentTime(GetCurrentTime() + ticks);
}

bool CIopBios::IsIdle()
{
	// The idle stub's SYSCALL is at 0x124, so a CPU that has just trapped there stands at 0x128.
	// Idleness is read from pc alone and needs no flag in the state.
	return m_cpu.state.pc == IDLE_FUNCTION_ADDRESS + 8;
}

uint64_t CIopBios::GetCurrentTime() const
{
	uint64_t time = 0;
	memcpy(&time, m_ram + CURRENT_TIME_ADDRESS, sizeof(time));
	return time;
}

// The clock is kept in guest RAM as 64 bits, so restoring RAM restores it too.
void CIopBios::SetCurrentTime(uint64_t time)
{
	memcpy(m_ram + CURRENT_TIME_ADDRESS, &time, sizeof(time));
}

uint64_t CIopBios::MicroSecToClock(uint32_t microseconds) const
{
	// Widened before multiplying, as 32 bits would overflow from 127 microseconds on. The division
	// rounds down: 1000 microseconds give 33868 ticks, not 33868.8.
	return static_cast<uint64_t>(CLOCK_FREQUENCY) * microseconds / 1000000;
}

//---------------------------------------------------------------------------
// State and debug tags

void CIopBios::SaveState(Framework::CZipArchiveWriter& archive)
{
	// One record per dynamic module: the rest of it lies in IOP RAM.
	auto dynamicModules = new CStructCollectionStateFile(STATE_DYNAMIC_MODULES);
	for(const Iop::CDynamic* module : m_dynamicModules)
	{
		CStructFile moduleStruct;
		// The address is all that is stored, because RegisterDynamicModule rebuilds a module from
		// it and RAM. IOP RAM must therefore be restored before LoadState runs.
		moduleStruct.SetRegister32(STATE_IMPORT_TABLE_ADDRESS, module->GetExportTableAddress());
		dynamicModules->InsertStruct(module->GetId().c_str(), moduleStruct);
	}
	archive.AddFile(dynamicModules);
	if(m_sifCmd != nullptr)
	{
		m_sifCmd->SaveState(archive);
	}
}

void CIopBios::LoadState(Framework::CZipArchiveReader& archive)
{
	// Threads, semaphores, handlers and time come back with IOP RAM; the
	// member is read so that a damaged one fails the load.
	auto stream = archive.OpenMember(STATE_DYNAMIC_MODULES);
	CStructCollectionStateFile dynamicModules(*stream);
	// The old modules go only after the member has been opened and parsed, so a failure there
	// leaves the list as it was.
	DeleteDynamicModules();
	for(auto entry = dynamicModules.GetStructBegin(); entry != dynamicModules.GetStructEnd(); ++entry)
	{
		RegisterDynamicModule(entry->second.GetRegister32(STATE_IMPORT_TABLE_ADDRESS));
	}
	stream.reset();
	if(m_sifCmd != nullptr)
	{
		m_sifCmd->LoadState(archive);
	}
}

std::vector<std::string> CIopBios::GetStateMemberNames() const
{
	return {STATE_DYNAMIC_MODULES, Iop::CSifCmd::GetStateMemberName()};
}

void CIopBios::SaveDebugTags(Framework::Xml::CNode& tagsNode)
{
	auto modules = tagsNode.AppendChild(new Framework::Xml::CNode(TAG_MODULES, true));
	for(const MIPSMODULE& module : m_moduleTags)
	{
		auto node = modules->AppendChild(new Framework::Xml::CNode(TAG_MODULE, true));
		node->SetAttribute(TAG_MODULE_NAME, module.name.c_str());
		node->SetAttribute(TAG_MODULE_BEGIN, FormatHexString(module.begin, 8).c_str());
		node->SetAttribute(TAG_MODULE_END, FormatHexString(module.end, 8).c_str());
	}
}

// Adds the stored entries to the list and keeps what is already there. Nodes of another kind and
// entries without all three attributes are passed over.
void CIopBios::LoadDebugTags(Framework::Xml::CNode& tagsNode)
{
	Framework::Xml::CNode* modules = tagsNode.FindChild(TAG_MODULES);
	if(modules == nullptr)
	{
		return;
	}
	for(const auto& child : modules->GetChildren())
	{
		if(!child->IsTag() || !Framework::Xml::NamesEqual(child->GetText(), TAG_MODULE))
		{
			continue;
		}
		const char* name = child->GetAttribute(TAG_MODULE_NAME);
		const char* begin = child->GetAttribute(TAG_MODULE_BEGIN);
		const char* end = child->GetAttribute(TAG_MODULE_END);
		if(name == nullptr || begin == nullptr || end == nullptr)
		{
			continue;
		}
		MIPSMODULE module;
		try
		{
			module.name = name;
			module.begin = ParseHexString(begin);
			module.end = ParseHexString(end);
		}
		catch(const std::exception&)
		{
			// A hand-edited file: the entry that doesn't read is left out.
			continue;
		}
		bool listed = false;
		for(const MIPSMODULE& existing : m_moduleTags)
		{
			// An entry counts as known only if name, begin and end all agree, so loading the same
			// tags twice adds nothing. LoadModule compares just the range.
			listed = listed ||
			         (existing.name == module.name && existing.begin == module.begin && existing.end == module.end);
		}
		if(!listed)
		{
			m_moduleTags.push_back(module);
		}
	}
}

MipsModuleList CIopBios::GetModuleList()
{
	return m_moduleTags;
}
