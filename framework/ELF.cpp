/*
 * Copies the file header and both header tables out of a borrowed image during construction,
 * refusing a damaged or unsupported file with an exception. The lookups then work on those copies
 * and answer null when something is missing. Section contents and names are not copied: they are
 * read in the image itself, which must therefore stay alive and unchanged as long as the object is
 * used.
 */
#include "framework/ELF.h"
#include <cstring>
#include <stdexcept>

namespace
{
	const char* const INVALID_FILE = "This file isn't a valid ELF file.";
	const char* const UNSUPPORTED_FORMAT =
	    "This ELF file format is not supported. Only 32-bits LSB ordered ELFs are supported.";
}

CELF::CELF(const uint8_t* image, uint32_t size)
    : m_image(image)
    , m_imageSize(size)
{
	memset(&m_header, 0, sizeof(m_header));
	if(image == nullptr || size < sizeof(ELFHEADER))
	{
		throw std::runtime_error(INVALID_FILE);
	}
	memcpy(&m_header, image, sizeof(ELFHEADER));
	if(m_header.e_ident[0] != 0x7F || m_header.e_ident[1] != 'E' || m_header.e_ident[2] != 'L' ||
	   m_header.e_ident[3] != 'F')
	{
		throw std::runtime_error(INVALID_FILE);
	}
	// Class 1: 32-bit; data 1: least significant byte first.
	if(m_header.e_ident[4] != 1 || m_header.e_ident[5] != 1)
	{
		throw std::runtime_error(UNSUPPORTED_FORMAT);
	}
	// A table cut off by the end of the file means the file is damaged.
	if(m_header.e_phnum != 0)
	{
		// The product can't overflow: with a 16-bit count it is at most 65535 * 32 = 2097120
		// bytes.
		if(!ContainsRange(m_header.e_phoff, m_header.e_phnum * sizeof(ELFPROGRAMHEADER)))
		{
			throw std::runtime_error(INVALID_FILE);
		}
		m_programs.resize(m_header.e_phnum);
		memcpy(m_programs.data(), image + m_header.e_phoff, m_header.e_phnum * sizeof(ELFPROGRAMHEADER));
	}
	if(m_header.e_shnum != 0)
	{
		if(!ContainsRange(m_header.e_shoff, m_header.e_shnum * sizeof(ELFSECTIONHEADER)))
		{
			throw std::runtime_error(INVALID_FILE);
		}
		m_sections.resize(m_header.e_shnum);
		memcpy(m_sections.data(), image + m_header.e_shoff, m_header.e_shnum * sizeof(ELFSECTIONHEADER));
	}
}

bool CELF::ContainsRange(uint32_t offset, uint32_t size) const
{
	// Subtracts instead of adding because offset + size can wrap: 0xFFFFFFF0 + 0x20 gives 0x10 and
	// would pass. The first test keeps the subtraction from going below zero. An empty range at
	// the very end is accepted.
	return offset <= m_imageSize && size <= m_imageSize - offset;
}

const ELFHEADER& CELF::GetHeader() const
{
	return m_header;
}

const ELFPROGRAMHEADER* CELF::GetProgram(unsigned int index) const
{
	return (index < m_programs.size()) ? &m_programs[index] : nullptr;
}

const ELFSECTIONHEADER* CELF::GetSection(unsigned int index) const
{
	return (index < m_sections.size()) ? &m_sections[index] : nullptr;
}

const ELFSECTIONHEADER* CELF::FindSection(const char* name) const
{
	const ELFSECTIONHEADER* names = GetSection(m_header.e_shstrndx);
	if(names == nullptr || !ContainsRange(names->sh_offset, names->sh_size))
	{
		return nullptr;
	}
	const char* table = reinterpret_cast<const char*>(m_image + names->sh_offset);
	// ".symtab" has 7 characters and needs 8 bytes with its terminator. At sh_name 93 in a table
	// of 100 bytes only 7 are left, so that section is skipped.
	size_t nameLength = strlen(name);
	for(const auto& section : m_sections)
	{
		// The name and its terminator must lie inside the table.
		if(section.sh_name >= names->sh_size || names->sh_size - section.sh_name <= nameLength)
		{
			continue;
		}
		const char* candidate = table + section.sh_name;
		// Without the terminator test, a longer name that begins with the same characters would
		// match too.
		if(memcmp(candidate, name, nameLength) == 0 && candidate[nameLength] == 0)
		{
			return &section;
		}
	}
	return nullptr;
}

const uint8_t* CELF::GetSymbolTable() const
{
	const ELFSECTIONHEADER* symbols = FindSection(".symtab");
	if(symbols == nullptr || !ContainsRange(symbols->sh_offset, symbols->sh_size))
	{
		return nullptr;
	}
	return m_image + symbols->sh_offset;
}

const uint8_t* CELF::GetImage() const
{
	return m_image;
}

uint32_t CELF::GetImageSize() const
{
	return m_imageSize;
}
