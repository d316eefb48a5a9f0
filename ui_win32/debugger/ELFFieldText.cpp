/*
 * Turns raw ELF header, section, program and symbol values into display text. The value-to-name
 * functions look a number up in a small table indexed by that number and fall back to printing the
 * number itself. The three field-list functions combine those texts with plain hex and decimal
 * numbers into labelled rows. There is no shared state, so the functions can be called in any
 * order.
 */
#include "ui_win32/debugger/ELFFieldText.h"
#include <cstdio>
#include <iterator>

namespace
{
	// The arguments go straight to snprintf, so their types must match the format. A result longer
	// than 63 characters is cut to fit the buffer.
	template <typename... Args> std::string Format(const char* format, Args... args)
	{
		char text[64];
		snprintf(text, sizeof(text), format, args...);
		return text;
	}

	std::string Hex(uint32_t value)
	{
		return Format("0x%08X", value);
	}

	// Names for the values 0 to count - 1; null entries have no name.
	template <size_t count> const char* FindName(const char* const (&names)[count], uint32_t value)
	{
		return (value < count) ? names[value] : nullptr;
	}
}

std::string CELFFieldText::GetTypeText(uint16_t type)
{
	static const char* const names[] = {"ET_NONE", "ET_REL", "ET_EXEC", "ET_DYN", "ET_CORE"};
	const char* name = FindName(names, type);
	return name ? name : Format("Unknown (%i)", static_cast<int>(type));
}

std::string CELFFieldText::GetMachineText(uint16_t machine)
{
	// 6 was never given a name.
	static const char* const names[] = {"EM_NONE", "EM_M32", "EM_SPARC", "EM_386", "EM_68K",
	                                    "EM_88K",  nullptr,  "EM_860",   "EM_MIPS"};
	const char* name = FindName(names, machine);
	return name ? name : Format("Unknown (%i)", static_cast<int>(machine));
}

std::string CELFFieldText::GetVersionText(uint32_t version)
{
	static const char* const names[] = {"EV_NONE", "EV_CURRENT"};
	const char* name = FindName(names, version);
	// The cast makes the number signed: 0xFFFFFFFF is shown as "Unknown (-1)". The 16-bit values
	// above can't turn negative this way.
	return name ? name : Format("Unknown (%i)", static_cast<int>(version));
}

std::string CELFFieldText::GetProgramTypeText(uint32_t type)
{
	static const char* const names[] = {"PT_NULL", "PT_LOAD",  "PT_DYNAMIC", "PT_INTERP",
	                                    "PT_NOTE", "PT_SHLIB", "PT_PHDR"};
	const char* name = FindName(names, type);
	// Unnamed types are shown in hex here, so 0x70000000 gives "Unknown (0x70000000)".
	return name ? name : Format("Unknown (0x%08X)", type);
}

std::string CELFFieldText::GetSectionTypeText(uint32_t type)
{
	// The null entries hold places 4 to 7, so that SHT_NOBITS falls on 8 and SHT_REL on 9.
	// Removing one would shift the names after it.
	static const char* const names[] = {"SHT_NULL", "SHT_PROGBITS", "SHT_SYMTAB", "SHT_STRTAB", nullptr,
	                                    nullptr,    nullptr,        nullptr,      "SHT_NOBITS", "SHT_REL"};
	const char* name = FindName(names, type);
	return name ? name : Format("Unknown (0x%08X)", type);
}

// Writes the full value in hex, then the names of the set low bits: 6 gives "0x00000006 (SHF_ALLOC
// | SHF_EXECINSTR)".
std::string CELFFieldText::GetSectionFlagsText(uint32_t flags)
{
	static const char* const names[] = {"SHF_WRITE", "SHF_ALLOC", "SHF_EXECINSTR"};
	std::string text = Hex(flags);
	// 7 covers the three named bits. With none of them set there would be nothing to put in the
	// brackets, and higher bits show up just in the hex number. A fourth name would need a wider
	// mask.
	if((flags & 7) == 0)
	{
		return text;
	}
	text += " (";
	bool first = true;
	for(unsigned int bit = 0; bit < std::size(names); bit++)
	{
		if(flags & (1 << bit))
		{
			// The separator goes before each name but the first, so none is left over at the end.
			if(!first)
			{
				text += " | ";
			}
			text += names[bit];
			first = false;
		}
	}
	return text + ")";
}

std::string CELFFieldText::GetSymbolTypeText(uint8_t info)
{
	static const char* const names[] = {"STT_NOTYPE", "STT_OBJECT", "STT_FUNC", "STT_SECTION", "STT_FILE"};
	// An info byte of 0x12 has type 2, STT_FUNC; GetSymbolBindingText takes the 1 above it,
	// STB_GLOBAL.
	const unsigned int type = info & 0x0F;
	const char* name = FindName(names, type);
	return name ? name : Format("%u", type);
}

std::string CELFFieldText::GetSymbolBindingText(uint8_t info)
{
	static const char* const names[] = {"STB_LOCAL", "STB_GLOBAL", "STB_WEAK"};
	const unsigned int binding = info >> 4;
	const char* name = FindName(names, binding);
	return name ? name : Format("%u", binding);
}

std::string CELFFieldText::GetSymbolSectionText(uint16_t sectionIndex)
{
	// The two special indexes get names; others are printed in decimal, so 5 gives "5".
	switch(sectionIndex)
	{
	case 0:
		return "SHN_UNDEF";
	case 0xFFF1:
		return "SHN_ABS";
	default:
		return Format("%u", static_cast<unsigned int>(sectionIndex));
	}
}

std::vector<ELFFIELD> CELFFieldText::GetHeaderFields(const ELFHEADER& header)
{
	// The order here is the row order on the page. Hex takes 32 bits, so narrower fields are
	// padded too: a header size of 52 is shown as 0x00000034.
	return {
	    {"Type:", GetTypeText(header.e_type)},
	    {"Machine:", GetMachineText(header.e_machine)},
	    {"Version:", GetVersionText(header.e_version)},
	    {"Entry Point:", Hex(header.e_entry)},
	    {"Flags:", Hex(header.e_flags)},
	    {"Header Size:", Hex(header.e_ehsize)},
	    {"Program Header Table Offset:", Hex(header.e_phoff)},
	    {"Program Header Size:", Hex(header.e_phentsize)},
	    {"Program Header Count:", Format("%u", static_cast<unsigned int>(header.e_phnum))},
	    {"Section Header Table Offset:", Hex(header.e_shoff)},
	    {"Section Header Size:", Hex(header.e_shentsize)},
	    {"Section Header Count:", Format("%u", static_cast<unsigned int>(header.e_shnum))},
	    {"Section Header String Table Index:", Format("%u", static_cast<unsigned int>(header.e_shstrndx))},
	};
}

std::vector<ELFFIELD> CELFFieldText::GetProgramFields(const ELFPROGRAMHEADER& program)
{
	return {
	    {"Type:", GetProgramTypeText(program.p_type)},
	    {"Offset:", Hex(program.p_offset)},
	    {"Virtual Address:", Hex(program.p_vaddr)},
	    {"Physical Address:", Hex(program.p_paddr)},
	    {"File Size:", Hex(program.p_filesz)},
	    {"Memory Size:", Hex(program.p_memsz)},
	    {"Flags:", Hex(program.p_flags)},
	    {"Alignment:", Hex(program.p_align)},
	};
}

std::vector<ELFFIELD> CELFFieldText::GetSectionFields(const ELFSECTIONHEADER& section)
{
	// Link and info are printed as the signed numbers "%i" makes of them.
	return {
	    {"Type:", GetSectionTypeText(section.sh_type)},
	    {"Flags:", GetSectionFlagsText(section.sh_flags)},
	    {"Address:", Hex(section.sh_addr)},
	    {"File Offset:", Hex(section.sh_offset)},
	    {"Size:", Hex(section.sh_size)},
	    {"Section Link:", Format("%i", static_cast<int>(section.sh_link))},
	    {"Info:", Format("%i", static_cast<int>(section.sh_info))},
	    {"Alignment:", Hex(section.sh_addralign)},
	    {"Entry Size:", Hex(section.sh_entsize)},
	};
}

std::wstring CELFFieldText::Widen(const std::string& text)
{
	std::wstring wide;
	wide.reserve(text.size());
	// Reading the bytes as unsigned matters: 0xE9 must become U+00E9, while a signed char would be
	// extended to 0xFFE9.
	for(unsigned char c : text)
	{
		wide.push_back(static_cast<wchar_t>(c));
	}
	return wide;
}
