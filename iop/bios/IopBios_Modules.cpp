/*
 * Turns a relocatable ELF image, read through ioman or found in IOP RAM, into a running module.
 * LoadModule drives the work: LoadProgram relocates a copy of the image and places it in a sysmem
 * block, then a thread is created, its stack gets the arguments, the module is listed and the
 * thread started. A step that fails gives back what earlier steps took before the exception goes
 * on. The last two functions keep the list of modules made from guest export tables in step with
 * the module map.
 */
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>
#include "framework/ELF.h"
#include "framework/Stream.h"
#include "iop/bios/IopBios.h"
#include "iop/bios/IopRam.h"
#include "iop/modules/Dynamic.h"
#include "iop/modules/Ioman.h"
#include "iop/modules/Sysmem.h"
#include "mips/MIPSCpu.h"

// Loading relocatable modules: the program, its relocation, the module
// list, the thread that starts it with its arguments, and the export
// tables guest modules register.

namespace
{
	enum : uint32_t
	{
		PT_LOAD = 1,
		SHT_NOBITS = 8,
		SHT_REL = 9,
		SHT_MODULEINFO = 0x70000080,
		MODULEINFO_GP_OFFSET = 8,

		R_MIPS_32 = 2,
		R_MIPS_26 = 4,
		R_MIPS_HI16 = 5,
		R_MIPS_LO16 = 6,

		MODULE_THREAD_PRIORITY = 7,
		MODULE_STACK_SIZE = 0x4000,
	};

	const char* const ROM_MODULE_PREFIX = "rom0:";
	const char* const MODULE_OUTSIDE_FILE = "Module data lies outside the file.";

	bool ContainsRange(uint32_t size, uint32_t offset, uint32_t length)
	{
		// Written without adding offset and length, whose sum could wrap: offset 0xFFFFFFF0 with
		// length 0x20 would come out as 0x10 and seem to fit.
		return offset <= size && length <= size - offset;
	}

	uint32_t ReadImageWord(const uint8_t* image, uint32_t position)
	{
		// Copied bytewise because a position from the file needn't be aligned; callers check the
		// bounds.
		uint32_t word = 0;
		memcpy(&word, image + position, 4);
		return word;
	}

	void WriteImageWord(uint8_t* image, uint32_t position, uint32_t word)
	{
		memcpy(image + position, &word, 4);
	}

	uint32_t SignExtend16(uint32_t value)
	{
		return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(value & 0xFFFF)));
	}

	// The gp offset of the last module-info section, or false when there is none.
	bool FindModuleGp(const CELF& elf, uint32_t& gpOffset)
	{
		bool found = false;
		for(unsigned int i = 0; const ELFSECTIONHEADER* section = elf.GetSection(i); i++)
		{
			if(section->sh_type != SHT_MODULEINFO)
			{
				continue;
			}
			if(section->sh_size < MODULEINFO_GP_OFFSET + 4 ||
			   !ContainsRange(elf.GetImageSize(), section->sh_offset, MODULEINFO_GP_OFFSET + 4))
			{
				throw std::runtime_error(MODULE_OUTSIDE_FILE);
			}
			gpOffset = ReadImageWord(elf.GetImage(), section->sh_offset + MODULEINFO_GP_OFFSET);
			found = true;
		}
		return found;
	}
}

bool CIopBios::IsRomModulePath(const std::string& path)
{
	// A path shorter than the prefix is compared as it is and doesn't match.
	return path.compare(0, strlen(ROM_MODULE_PREFIX), ROM_MODULE_PREFIX) == 0;
}

namespace
{
	// ioman's read-only open.
	const uint32_t MODULE_OPEN_FLAGS = 1;
}

std::vector<uint8_t> CIopBios::ReadModuleFile(const char* path)
{
	// Through ioman (flags 1, read whole); the handle closes also when
	// reading fails.
	int32_t handle = (m_ioman != nullptr) ? m_ioman->Open(MODULE_OPEN_FLAGS, path) : -1;
	// A missing ioman ends up here as well, through the -1 above.
	if(handle < 0)
	{
		throw std::runtime_error("Couldn't open executable for reading.");
	}
	Iop::CIoman::CFile file(static_cast<uint32_t>(handle), *m_ioman);
	Framework::CStream* stream = m_ioman->GetFileStream(file);
	uint64_t length = stream->GetLength();
	// A module lives in IOP RAM: a bigger file can't be one.
	if(length > IopRam::SIZE)
	{
		throw std::runtime_error("Couldn't open executable for reading.");
	}
	std::vector<uint8_t> image(static_cast<size_t>(length));
	stream->Seek(0, Framework::FromStart);
	// A short read shrinks the image to the bytes that arrived, so later bounds checks use the
	// true size.
	image.resize(static_cast<size_t>(stream->Read(image.data(), image.size())));
	return image;
}

void CIopBios::LoadAndStartModule(const char* path, const char* args, uint32_t argsLength)
{
	std::vector<uint8_t> file = ReadModuleFile(path);
	CELF elf(file.data(), static_cast<uint32_t>(file.size()));
	LoadModule(elf, path, args, argsLength);
}

void CIopBios::LoadAndStartModuleFromMemory(uint32_t address)
{
	// The image's size isn't known: it may reach up to the end of RAM.
	uint32_t available = IopRam::GetAvailable(address);
	const uint8_t* image = IopRam::GetPointer(m_ram, address, available);
	if(image == nullptr || available == 0)
	{
		throw std::runtime_error("This file isn't a valid ELF file.");
	}
	CELF elf(image, available);
	// The length of 0 keeps BuildArguments from touching the null pointer; the module still gets
	// one argument, the empty path.
	LoadModule(elf, "", nullptr, 0);
}

void CIopBios::LoadModule(const CELF& elf, const char* path, const char* args, uint32_t argsLength)
{
	uint32_t gpOffset = 0;
	// Read before the program is loaded, so that bad module info throws while there is nothing to
	// give back.
	bool hasModuleInfo = FindModuleGp(elf, gpOffset);
	PROGRAMINFO program = LoadProgram(elf);

	uint32_t thread = CreateThread(program.entry, MODULE_THREAD_PRIORITY, MODULE_STACK_SIZE);
	if(thread == INVALID_ID)
	{
		m_sysmem->FreeMemory(program.begin);
		throw std::runtime_error("Couldn't create the module's thread.");
	}
	try
	{
		BuildArguments(thread, path, args, argsLength);
	}
	catch(...)
	{
		DeleteThread(thread);
		m_sysmem->FreeMemory(program.begin);
		throw;
	}

	// The part after the last slash becomes the name: "cdrom0:/DRV/PAD.IRX" is listed as
	// "PAD.IRX". A path without a slash is used whole.
	std::string name = path;
	size_t slash = name.rfind('/');
	if(slash != std::string::npos)
	{
		name = name.substr(slash + 1);
	}
	// A range that is already listed, for instance from loaded debug tags, keeps its entry and
	// name.
	auto listed = std::find_if(m_moduleTags.begin(), m_moduleTags.end(),
	                           [&](const MIPSMODULE& module)
	                           { return module.begin == program.begin && module.end == program.end; });
	if(listed == m_moduleTags.end())
	{
		m_moduleTags.push_back(MIPSMODULE{name, program.begin, program.end});
	}

	if(hasModuleInfo)
	{
		// The stored gp counts from the start of the module, so the block's address is added. It
		// is set before StartThread because the thread may run from then on.
		GetThread(thread)->context.gpr[IopRam::REG_GP] = gpOffset + program.begin;
	}
	StartThread(thread);

	// With no thread running (the IOP idles), the module starts at once;
	// inside an interrupt handler it waits for the next switch.
	bool inHandler = (m_cpu.state.cop0[COP0_STATUS] & IopRam::STATUS_EXL) != 0;
	if(GetThread(GetCurrentThreadId()) == nullptr && !inHandler)
	{
		Reschedule();
	}
}

// Lays out argc and argv at the top of the new thread's stack. With the top at 0x10000, path
// "m.irx" and arguments "a" and "bc", the strings go to 0xFFF8, 0xFFF4 and 0xFFF0, the pointers to
// 0xFFE4 through 0xFFEC, a1 is 0xFFE4 and sp 0xFFE0.
uint32_t CIopBios::BuildArguments(uint32_t threadId, const char* path, const char* args, uint32_t argsLength)
{
	THREAD* thread = GetThread(threadId);
	std::vector<std::string> strings = {path};
	for(uint32_t position = 0; position < argsLength;)
	{
		// The arguments are packed one after another, each ended by a zero. The bound lets the
		// last one lack its zero, and two zeros in a row give an empty argument.
		size_t length = strnlen(args + position, argsLength - position);
		strings.emplace_back(args + position, length);
		position += static_cast<uint32_t>(length) + 1;
	}
	uint32_t needed = 4 * static_cast<uint32_t>(strings.size()) + 4;
	for(const auto& string : strings)
	{
		// Each string takes its length plus the zero, rounded up to 4, which keeps sp aligned for
		// the pointers. The 4 extra bytes above are the word left below argv.
		needed += (static_cast<uint32_t>(string.size()) + 1 + 3) & ~3U;
	}
	if(needed > thread->stackSize)
	{
		throw std::runtime_error("Module arguments don't fit in the thread's stack.");
	}

	uint32_t sp = thread->stackBase + thread->stackSize;
	std::vector<uint32_t> addresses;
	for(const auto& string : strings)
	{
		sp -= (static_cast<uint32_t>(string.size()) + 1 + 3) & ~3U;
		memcpy(m_ram + sp, string.c_str(), string.size() + 1);
		addresses.push_back(sp);
	}
	// Stored from last to first because the stack grows down, so that argv[0] ends up at the
	// lowest address.
	for(auto address = addresses.rbegin(); address != addresses.rend(); ++address)
	{
		sp -= 4;
		memcpy(m_ram + sp, &*address, 4);
	}
	thread->context.gpr[IopRam::REG_A0] = static_cast<uint32_t>(strings.size());
	thread->context.gpr[IopRam::REG_A1] = sp;
	sp -= 4;
	thread->context.gpr[IopRam::REG_SP] = sp;
	return sp;
}

CIopBios::PROGRAMINFO CIopBios::LoadProgram(const CELF& elf)
{
	const ELFPROGRAMHEADER* program = nullptr;
	for(unsigned int i = 0; const ELFPROGRAMHEADER* candidate = elf.GetProgram(i); i++)
	{
		if(candidate->p_type != PT_LOAD)
		{
			continue;
		}
		if(program != nullptr)
		{
			throw std::runtime_error("Multiple loadable program headers found.");
		}
		program = candidate;
	}
	if(program == nullptr)
	{
		throw std::runtime_error("No program to load.");
	}
	// Everything is checked before the block is taken.
	if(program->p_filesz > program->p_memsz || program->p_memsz > RAM_SIZE ||
	   !ContainsRange(elf.GetImageSize(), program->p_offset, program->p_filesz))
	{
		throw std::runtime_error(MODULE_OUTSIDE_FILE);
	}
	for(unsigned int i = 0; const ELFSECTIONHEADER* section = elf.GetSection(i); i++)
	{
		// These sections are cleared after the copy, so one reaching past p_memsz would wipe
		// memory outside the block.
		if(section->sh_type == SHT_NOBITS && section->sh_addr != 0 &&
		   !ContainsRange(program->p_memsz, section->sh_addr, section->sh_size))
		{
			throw std::runtime_error("Module section lies outside its memory block.");
		}
	}

	// Relocation patches this copy, which leaves the caller's image, possibly in guest RAM,
	// unchanged for another load at a different base.
	std::vector<uint8_t> image(elf.GetImage(), elf.GetImage() + elf.GetImageSize());
	uint32_t base = (m_sysmem != nullptr) ? m_sysmem->AllocateMemory(program->p_memsz) : 0;
	if(base == 0)
	{
		throw std::runtime_error("Couldn't allocate memory for the module.");
	}
	try
	{
		RelocateElf(elf, image.data(), base);
	}
	catch(...)
	{
		m_sysmem->FreeMemory(base);
		throw;
	}

	// The program is treated as linked at address 0: p_vaddr isn't consulted, and section
	// addresses and the entry point count from base.
	memcpy(m_ram + base, image.data() + program->p_offset, program->p_filesz);
	// The block comes from the heap as it was left: what the file doesn't
	// fill reads 0, no-bits sections included.
	memset(m_ram + base + program->p_filesz, 0, program->p_memsz - program->p_filesz);
	for(unsigned int i = 0; const ELFSECTIONHEADER* section = elf.GetSection(i); i++)
	{
		if(section->sh_type == SHT_NOBITS && section->sh_addr != 0)
		{
			memset(m_ram + base + section->sh_addr, 0, section->sh_size);
		}
	}
	// An earlier module may have run from the same block, and its compiled code would otherwise be
	// executed in place of the new one.
	InvalidateCode(base, program->p_memsz);

	PROGRAMINFO info;
	info.entry = base + elf.GetHeader().e_entry;
	info.begin = base;
	info.end = base + program->p_memsz;
	return info;
}

void CIopBios::RelocateElf(const CELF& elf, uint8_t* image, uint32_t base)
{
	uint32_t imageSize = elf.GetImageSize();
	for(unsigned int i = 0; const ELFSECTIONHEADER* relocations = elf.GetSection(i); i++)
	{
		if(relocations->sh_type != SHT_REL)
		{
			continue;
		}
		const ELFSECTIONHEADER* target = elf.GetSection(relocations->sh_info);
		if(target == nullptr || !ContainsRange(imageSize, relocations->sh_offset, relocations->sh_size) ||
		   (target->sh_type != SHT_NOBITS && !ContainsRange(imageSize, target->sh_offset, target->sh_size)))
		{
			throw std::runtime_error(MODULE_OUTSIDE_FILE);
		}
		// Every HI16 since the last LO16 takes its high half from the next
		// LO16: compilers let several HI16s share one LO16, and several
		// LO16s share one HI16 (those then only add the base to themselves).
		std::vector<uint32_t> pendingHi;
		uint32_t count = relocations->sh_size / 8;
		for(uint32_t entry = 0; entry < count; entry++)
		{
			uint32_t offset = ReadImageWord(image, relocations->sh_offset + 8 * entry);
			// The whole info word is taken as the type, so an entry with a symbol index in its
			// upper bits is refused as unknown.
			uint32_t type = ReadImageWord(image, relocations->sh_offset + 8 * entry + 4);
			uint32_t relative = offset - target->sh_addr;
			// An offset below the section's address wraps to a huge value and fails here too;
			// entries outside the section are passed over.
			if(relative >= target->sh_size || target->sh_size - relative < 4)
			{
				continue;
			}
			if(target->sh_type == SHT_NOBITS)
			{
				throw std::runtime_error(MODULE_OUTSIDE_FILE);
			}
			uint32_t position = target->sh_offset + relative;
			uint32_t word = ReadImageWord(image, position);
			switch(type)
			{
			case R_MIPS_32:
				WriteImageWord(image, position, word + base);
				break;
			case R_MIPS_26:
				// The jump field counts words, so base is divided by 4. For base 0x20000 a field
				// of 0x40 becomes 0x8040, which is address 0x20100.
				WriteImageWord(image, position, (word & 0xFC000000) | (((word & 0x3FFFFFF) + base / 4) & 0x3FFFFFF));
				break;
			case R_MIPS_HI16:
				pendingHi.push_back(position);
				break;
			case R_MIPS_LO16:
			{
				uint32_t low = SignExtend16(word);
				for(uint32_t hiPosition : pendingHi)
				{
					uint32_t hiWord = ReadImageWord(image, hiPosition);
					// The low half is added as a signed number, so the high half is rounded up
					// when needed. High 1 and low 0x9000 mean 0x9000; with base 0x20000 that is
					// 0x29000, stored as high 3 and low 0x9000, since 0x30000 - 0x7000 = 0x29000.
					uint32_t value = (hiWord << 16) + low + base;
					WriteImageWord(image, hiPosition, (hiWord & 0xFFFF0000) | (((value + 0x8000) >> 16) & 0xFFFF));
				}
				pendingHi.clear();
				WriteImageWord(image, position, (word & 0xFFFF0000) | ((word + base) & 0xFFFF));
				break;
			}
			default:
				throw std::runtime_error("Unknown relocation type.");
			}
		}
	}
}

void CIopBios::RegisterDynamicModule(uint32_t exportTableAddress)
{
	auto module = new Iop::CDynamic(m_ram, exportTableAddress);
	RegisterModule(module);
	// Added after RegisterModule, which removes a replaced module of the same name from this list
	// and takes ownership of the new one.
	m_dynamicModules.push_back(module);
}

void CIopBios::DeleteDynamicModules()
{
	for(Iop::CDynamic* module : m_dynamicModules)
	{
		auto entry = m_modules.find(module->GetId());
		// Erased only if the entry is this very object, so a different module under the same id
		// stays.
		if(entry != m_modules.end() && entry->second.get() == module)
		{
			m_modules.erase(entry);
		}
	}
	m_dynamicModules.clear();
}
