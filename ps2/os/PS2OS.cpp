#include "ps2/os/PS2OS.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <stdexcept>
#include "framework/PathUtils.h"
#include "framework/Platform.h"
#include "framework/StdStream.h"
#include "framework/xml/FilteringNodeIterator.h"
#include "framework/xml/Node.h"
#include "framework/xml/Parser.h"
#include "codegen/CodeGen.h"
#include "mips/MIPSAnalysis.h"
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"
#include "framework/ElfFile.h"
#include "iop/bios/IopBios.h"
#include "iop/modules/Ioman.h"
#include "ps2/Ps2Const.h"
#include "ps2/os/PS2OS_Internal.h"

namespace
{
	const char* const PATCHES_FILENAME = "patches.xml";
	const uint32_t K0_STACK = 0x80030000;

	// The scratchpad segment, then the RAM mirror above the kernel
	// segments; everything else drops its segment bits.
	const VALUEWINDOW TRANSLATION_WINDOWS[] = {
	    {0x70000000, 0x70003FFF, 0U - 0x6E000000},
	    {0x30100000, 0x31FFFFFF, 0U - 0x30000000},
	};
	const CMIPSCpu::ADDRESSTRANSLATION TRANSLATION = {TRANSLATION_WINDOWS, std::size(TRANSLATION_WINDOWS), 0x1FFFFFFF};

	// Calls the handler that the custom system-call table holds for v1 and
	// returns from the exception.
	const uint32_t g_customSyscallCode[] = {
	    0x27BDFFF0, 0xFFBF0000,                         // addiu sp, sp, -16; sd ra, 0(sp)
	    0x00034080, 0x3C098001, 0x01094021, 0x8D080000, // t0 = word at 0x80010000 + v1 * 4
	    0x3C091FFF, 0x3529FFFF, 0x01094024,             // t0 &= 0x1FFFFFFF
	    0x0100F809, 0x00000000,                         // jalr t0; nop
	    0xDFBF0000, 0x27BD0010, 0x42000018,             // ld ra, 0(sp); addiu sp, sp, 16; eret
	};

	// The interrupt entry, between the register save and restore runs.
	const uint32_t g_interruptCodeBody[] = {
	    0x40087000, 0xAF480200, // t0 = EPC; sw t0, 0x200(k0)
	    0x0340E821,             // move sp, k0
	    0x3C081000, 0x3508F000, 0x8D100000, 0x3C091000, 0x3529F010, 0x8D310000, 0x02118024,
	    0x00000000, // s0 = INTC_STAT & INTC_MASK
	    0x32080002, 0x10080005, 0x00000000, 0x3C081FC0, 0x35081000, 0x0100F809,
	    0x00000000, // line 1 (DMAC): call the DMAC dispatcher
	    0x32080004, 0x10080006, 0x00000000, 0x3C081FC0, 0x35082000, 0x24040002, 0x0100F809,
	    0x00000000, // line 2 (vertical blank start): call the INTC dispatcher with a0 = 2
	    0x32080008, 0x10080006, 0x00000000, 0x3C081FC0, 0x35082000, 0x24040003, 0x0100F809,
	    0x00000000, // line 3 (vertical blank end): the same with a0 = 3
	    0x32080800, 0x10080006, 0x00000000, 0x3C081FC0, 0x35082000, 0x2404000B, 0x0100F809,
	    0x00000000,             // line 11: the same with a0 = 11
	    0x8F480200, 0x40887000, // EPC = word at 0x200(k0)
	};

	const uint32_t g_dmacHandlerCode[] = {
	    0x27BDFFE0, 0xFFBF0000, 0xFFB00008, 0xFFB10010, 0xFFB20018,             // frame; save ra, s0, s1, s2
	    0x3C091000, 0x3529F000, 0x24080002, 0xAD280000,                         // INTC_STAT = 2
	    0x3C081000, 0x3508E010, 0x8D080000, 0x00084C02, 0x01098824,             // s1 = D_STAT & (D_STAT >> 16)
	    0x24100009,                                                             // s0 = 9 (channel)
	    0x34080001, 0x02084004, 0x01114024, 0x1100001A, 0x00000000,             // skip a channel not pending
	    0x3C091000, 0x3529E010, 0xAD280000,                                     // D_STAT = t0
	    0x00009021,                                                             // s2 = 0 (record)
	    0x24080014, 0x01124019, 0x3C098000, 0x3529C000, 0x01094021,             // t0 = 0x8000C000 + 20 * s2
	    0x8D090000, 0x1120000A, 0x00000000,                                     // skip a record not in use
	    0x8D090004, 0x16090007, 0x00000000,                                     // skip another channel's record
	    0x8D090008, 0x02002021, 0x8D05000C, 0x8D1C0010, 0x0120F809, 0x00000000, // call the handler
	    0x26520001, 0x2408007F, 0x1648FFEC, 0x00000000,                         // next record while s2 != 127
	    0x2610FFFF, 0x0601FFE0, 0x00000000,                                     // next channel while s0 >= 0
	    0xDFBF0000, 0xDFB00008, 0xDFB10010, 0xDFB20018, 0x27BD0020, 0x03E00008, 0x00000000, // return
	};

	const uint32_t g_intcHandlerCode[] = {
	    0x27BDFFE8, 0xFFBF0000, 0xFFB00008, 0xFFB10010,                         // frame; save ra, s0, s1
	    0x3C091000, 0x3529F000, 0x24080001, 0x00884004, 0xAD280000,             // INTC_STAT = 1 << a0
	    0x00008021, 0x00808821,                                                 // s0 = 0 (record); s1 = line
	    0x24080014, 0x01104019, 0x3C098000, 0x3529A000, 0x01094021,             // t0 = 0x8000A000 + 20 * s0
	    0x8D090000, 0x11200009, 0x00000000,                                     // skip a record not in use
	    0x8D090004, 0x16290006, 0x00000000,                                     // skip another line's record
	    0x8D090008, 0x8D04000C, 0x8D1C0010, 0x0120F809, 0x00000000,             // call the handler
	    0x26100001, 0x2408007F, 0x1608FFED, 0x00000000,                         // next record while s0 != 127
	    0xDFBF0000, 0xDFB00008, 0xDFB10010, 0x27BD0018, 0x03E00008, 0x00000000, // return
	};

	// Every thread returns here: system call 0x23 ends it.
	const uint32_t g_threadEpilogCode[] = {0x24030023, 0x0000000C};
	// Thread 0: asks for a reschedule, over and over.
	const uint32_t g_idleThreadCode[] = {0x24030666, 0x0000000C, 0x1000FFFD, 0x00000000};
}

using namespace PS2OSInternal;

CPS2OS::CPS2OS(CMIPSCpu& ee, uint8_t* ram, uint8_t* bios, CGSHandler** gs)
    : m_ee(ee)
    , m_ram(ram)
    , m_bios(bios)
    , m_gs(gs)
{
	Initialize();
}

CPS2OS::~CPS2OS()
{
	Release();
}

void CPS2OS::Initialize()
{
	m_elf.reset();
	m_ee.state.gpr[REG_K0].w[0] = K0_STACK;
	m_ee.state.gpr[REG_K0].w[1] = 0xFFFFFFFF;
	m_threadSchedule = std::make_unique<CPriorityList>(reinterpret_cast<CPriorityList::NODE*>(m_ram + RAM_SCHEDULE),
	                                                   CPriorityList::NODE_COUNT);
	// Written at every reset too: a state loaded before any boot must find
	// the kernel code it may be running.
	WriteKernelCode();
}

void CPS2OS::Release()
{
	if(m_elf)
	{
		OnExecutableUnloading();
		m_elf.reset();
	}
	m_threadSchedule.reset();
}

void CPS2OS::BootFromFile(const char* path)
{
	std::filesystem::path filePath = Framework::PathFromUtf8(path);
	std::string name = Framework::PathToUtf8(filePath.filename());
	// POSIX opens a folder like a file; refuse it as Windows does.
	std::error_code error;
	FILE* file =
	    std::filesystem::is_directory(filePath, error) ? nullptr : Framework::Platform::OpenFile(filePath, "rb");
	Framework::CStdStream stream(file);
	LoadElf(stream, name.c_str());
}

void CPS2OS::SetIopBios(CIopBios* iopBios)
{
	m_iopBios = iopBios;
}

void CPS2OS::BootFromCdrom()
{
	const char* const BOOT_KEY = "BOOT2";
	Iop::CIoman* ioman = (m_iopBios != nullptr) ? m_iopBios->GetIoman() : nullptr;
	int32_t configHandle = (ioman != nullptr) ? ioman->Open(1, "cdrom0:SYSTEM.CNF") : -1;
	if(configHandle < 0)
	{
		throw std::runtime_error("No 'SYSTEM.CNF' file found on the cdrom0 device.");
	}
	std::string bootPath;
	bool found = false;
	{
		Iop::CIoman::CFile config(static_cast<uint32_t>(configHandle), *ioman);
		Framework::CStream& stream = *ioman->GetFileStream(config);
		// Every line counts, the last one too; a line without '=' is passed
		// over. The file's end ends the loop: reads there come up short.
		while(!found)
		{
			std::string line;
			Framework::ReadTextLine(stream, line);
			size_t equals = line.find('=');
			if(line.compare(0, 5, BOOT_KEY) == 0 && equals != std::string::npos)
			{
				bootPath = line.substr(equals + 1);
				if(!bootPath.empty() && bootPath[0] == ' ')
				{
					bootPath.erase(0, 1);
				}
				found = true;
			}
			if(stream.IsEOF())
			{
				break;
			}
		}
	}
	if(!found)
	{
		throw std::runtime_error("Error parsing 'SYSTEM.CNF' for a BOOT2 value.");
	}
	int32_t bootHandle = ioman->Open(1, bootPath.c_str());
	if(bootHandle < 0)
	{
		throw std::runtime_error("Couldn't open executable specified in SYSTEM.CNF.");
	}
	Iop::CIoman::CFile boot(static_cast<uint32_t>(bootHandle), *ioman);
	std::string name = bootPath.substr(bootPath.find(':') + 1);
	if(!name.empty() && (name[0] == '/' || name[0] == '\\'))
	{
		name.erase(0, 1);
	}
	// A boot file that is no executable is the caller's to report.
	LoadElf(*ioman->GetFileStream(boot), name.c_str());
}

void CPS2OS::LoadElf(Framework::CStream& stream, const char* name)
{
	auto elf = std::make_unique<CElfFile>(stream);
	const ELFHEADER& header = elf->GetHeader();
	if(header.e_machine != CELF::EM_MIPS)
	{
		throw std::runtime_error("Invalid target CPU. Must be MIPS.");
	}
	if(header.e_type != CELF::ET_EXEC)
	{
		throw std::runtime_error("Not an executable ELF file.");
	}
	// Every segment is checked before anything changes, so that a damaged
	// file leaves the previous executable in place.
	for(unsigned int i = 0; i < header.e_phnum; i++)
	{
		const ELFPROGRAMHEADER* program = elf->GetProgram(i);
		if(program->p_filesz == 0)
		{
			continue;
		}
		if(!FitsInside(program->p_offset, program->p_filesz, elf->GetImageSize()))
		{
			throw std::runtime_error("This file isn't a valid ELF file.");
		}
		if(!FitsInside(program->p_vaddr, program->p_filesz, PS2::EE_RAM_SIZE))
		{
			throw std::runtime_error("Executable segment lies outside of EE RAM.");
		}
	}

	if(m_elf)
	{
		OnExecutableUnloading();
		m_elf.reset();
	}
	m_elf = std::move(elf);
	m_executableName = name;

	LoadExecutable();
	ApplyPatches();

	OnExecutableChange();
	printf("PS2OS: Loaded '%s' executable file.\r\n", name);
}

void CPS2OS::LoadExecutable()
{
	const ELFHEADER& header = m_elf->GetHeader();
	uint32_t lowest = 0xFFFFFFF0;
	uint32_t highest = 0;
	for(unsigned int i = 0; i < header.e_phnum; i++)
	{
		const ELFPROGRAMHEADER* program = m_elf->GetProgram(i);
		if(program->p_filesz == 0)
		{
			// Nothing to copy; its address may lie anywhere and must not
			// widen the range analysed below.
			continue;
		}
		memcpy(m_ram + program->p_vaddr, m_elf->GetImage() + program->p_offset, program->p_filesz);
		lowest = std::min(lowest, program->p_vaddr);
		highest = std::max(highest, program->p_vaddr + program->p_filesz);
	}

	m_ee.state.pc = header.e_entry;
	WriteKernelCode();

	THREAD* idleThread = GetThread(0);
	idleThread->inUse = 1;
	idleThread->resumeAddress = BIOS_ADDRESS_IDLETHREAD;
	idleThread->status = THREAD_ZOMBIE;

	m_ee.analysis->Clear();
	m_ee.analysis->Analyse(lowest, highest & ~3U);
}

void CPS2OS::WriteBiosWords(uint32_t address, const uint32_t* words, size_t count)
{
	memcpy(m_bios + (address - BIOS_ADDRESS_BASE), words, count * sizeof(uint32_t));
}

void CPS2OS::WriteKernelCode()
{
	const uint32_t reexcept = 0x1D;
	WriteBiosWords(BIOS_ADDRESS_REEXCPT, &reexcept, 1);
	WriteBiosWords(BIOS_ADDRESS_CUSTOMSYSCALL, g_customSyscallCode, std::size(g_customSyscallCode));

	// Interrupt entry: save all 32 registers (SQ rn, 16n(k0)) below k0, find
	// the pending enabled lines, dispatch them, restore (LQ) and return.
	uint32_t interrupt[1 + 32 + std::size(g_interruptCodeBody) + 32 + 2];
	size_t position = 0;
	interrupt[position++] = 0x275AFDFC; // addiu k0, k0, -0x204
	for(uint32_t reg = 0; reg < 32; reg++)
	{
		interrupt[position++] = 0x7F400000 + reg * 0x10000 + reg * 16;
	}
	for(uint32_t word : g_interruptCodeBody)
	{
		interrupt[position++] = word;
	}
	for(uint32_t reg = 0; reg < 32; reg++)
	{
		interrupt[position++] = 0x7B400000 + reg * 0x10000 + reg * 16;
	}
	interrupt[position++] = 0x275A0204; // addiu k0, k0, 0x204
	interrupt[position++] = 0x42000018; // eret
	WriteBiosWords(BIOS_ADDRESS_INTERRUPT, interrupt, position);

	WriteBiosWords(BIOS_ADDRESS_DMACHANDLER, g_dmacHandlerCode, std::size(g_dmacHandlerCode));
	WriteBiosWords(BIOS_ADDRESS_INTCHANDLER, g_intcHandlerCode, std::size(g_intcHandlerCode));
	WriteBiosWords(BIOS_ADDRESS_THREADEPILOG, g_threadEpilogCode, std::size(g_threadEpilogCode));
	WriteBiosWords(BIOS_ADDRESS_IDLETHREAD, g_idleThreadCode, std::size(g_idleThreadCode));
}

void CPS2OS::ApplyPatches()
{
	std::unique_ptr<Framework::Xml::CNode> document;
	try
	{
		FILE* file = Framework::Platform::OpenFile(PATCHES_FILENAME, "rb");
		if(file == nullptr)
		{
			return;
		}
		Framework::CStdStream stream(file);
		document.reset(Framework::Xml::CParser::Parse(stream));
	}
	catch(...)
	{
		return;
	}
	if(!document)
	{
		return;
	}
	Framework::Xml::CNode* patches = document->FindNodeByPath("Patches");
	if(patches == nullptr)
	{
		return;
	}
	for(Framework::Xml::CFilteringNodeIterator executable(patches, "Executable"); !executable.IsEnd(); ++executable)
	{
		const char* name = (*executable)->GetAttribute("Name");
		if(name == nullptr || m_executableName != name)
		{
			continue;
		}
		int count = 0;
		for(Framework::Xml::CFilteringNodeIterator patch(*executable, "Patch"); !patch.IsEnd(); ++patch)
		{
			const char* addressText = (*patch)->GetAttribute("Address");
			const char* valueText = (*patch)->GetAttribute("Value");
			unsigned int address = 0;
			unsigned int value = 0;
			if(addressText == nullptr || valueText == nullptr || sscanf(addressText, "%x", &address) != 1 ||
			   sscanf(valueText, "%x", &value) != 1)
			{
				continue;
			}
			// A patch must land inside EE RAM.
			if(!FitsInside(address, 4, PS2::EE_RAM_SIZE))
			{
				continue;
			}
			uint32_t word = value;
			memcpy(m_ram + address, &word, sizeof(word));
			count++;
		}
		printf("PS2OS: Applied %i patch(es).\r\n", count);
		// Only the first matching executable applies.
		break;
	}
}

const CELF* CPS2OS::GetElf() const
{
	return m_elf.get();
}

const std::string& CPS2OS::GetExecutableName() const
{
	return m_executableName;
}

uint32_t CPS2OS::TranslateAddress(CMIPSCpu*, uint32_t, uint32_t address)
{
	return CMIPSCpu::TranslateAddressWith(TRANSLATION, address);
}

void CPS2OS::InstallAddressTranslator(CMIPSCpu& context)
{
	context.addressTranslator = &CPS2OS::TranslateAddress;
	context.addressTranslation = &TRANSLATION;
}

uint8_t* CPS2OS::GetRamPointer(uint32_t address, uint32_t size) const
{
	uint32_t offset = address & 0x1FFFFFFF;
	return FitsInside(offset, size, PS2::EE_RAM_SIZE) ? m_ram + offset : nullptr;
}

CPS2OS::THREAD* CPS2OS::GetThread(uint32_t id) const
{
	if(id >= MAX_THREAD)
	{
		return nullptr;
	}
	return reinterpret_cast<THREAD*>(m_ram + RAM_THREADS + id * sizeof(THREAD));
}

CPS2OS::THREAD* CPS2OS::GetThreadInUse(uint32_t id) const
{
	THREAD* thread = GetThread(id);
	return (thread != nullptr && thread->inUse != 0) ? thread : nullptr;
}

uint32_t CPS2OS::GetCurrentThreadId() const
{
	uint32_t id = 0;
	memcpy(&id, m_ram + RAM_CURRENTTHREAD, sizeof(id));
	// The guest may have written anything there.
	return (id < MAX_THREAD) ? id : 0;
}

void CPS2OS::SetCurrentThreadId(uint32_t id)
{
	memcpy(m_ram + RAM_CURRENTTHREAD, &id, sizeof(id));
}

uint32_t CPS2OS::GetArgument(unsigned int index) const
{
	return m_ee.state.gpr[REG_A0 + index].w[0];
}

void CPS2OS::SetReturn(uint32_t value)
{
	MIPSQWORD& v0 = m_ee.state.gpr[REG_V0];
	v0.w[0] = value;
	v0.w[1] = (static_cast<int32_t>(value) < 0) ? 0xFFFFFFFF : 0;
}
