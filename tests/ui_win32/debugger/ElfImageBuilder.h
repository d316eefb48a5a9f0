#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include "framework/ELF.h"

// Lays out a small ELF32 image for the viewer's tests: the header, the
// program headers right after it, the section bytes in order, the section
// name table (when asked for) and the section headers last. Section 0 is
// the null section; offsets and the counts are filled in by Build.
class CElfImageBuilder
{
public:
	CElfImageBuilder()
	{
		memset(&m_header, 0, sizeof(m_header));
		const uint8_t ident[16] = {0x7F, 'E', 'L', 'F', 1, 1, 1};
		memcpy(m_header.e_ident, ident, sizeof(ident));
		m_header.e_type = 2;
		m_header.e_machine = 8;
		m_header.e_version = 1;
		m_header.e_entry = 0x00100008;
		m_header.e_ehsize = sizeof(ELFHEADER);
		m_header.e_phentsize = sizeof(ELFPROGRAMHEADER);
		m_header.e_shentsize = sizeof(ELFSECTIONHEADER);
		AddSection("", 0, std::vector<uint8_t>());
	}

	ELFHEADER& Header()
	{
		return m_header;
	}

	// Returns the section's index; the header may be changed through
	// Section() before Build. A NOBITS section keeps its size but no bytes.
	unsigned int AddSection(const std::string& name, uint32_t type, const std::vector<uint8_t>& bytes)
	{
		SECTION section;
		memset(&section.header, 0, sizeof(section.header));
		section.name = name;
		section.header.sh_type = type;
		section.header.sh_size = static_cast<uint32_t>(bytes.size());
		section.bytes = bytes;
		m_sections.push_back(section);
		return static_cast<unsigned int>(m_sections.size() - 1);
	}

	ELFSECTIONHEADER& Section(unsigned int index)
	{
		return m_sections[index].header;
	}

	void AddProgram(const ELFPROGRAMHEADER& program)
	{
		m_programs.push_back(program);
	}

	// Without it, e_shstrndx is left as set through Header().
	void SetNameTable(bool present)
	{
		m_nameTable = present;
	}

	// Offsets of the parts in the last image built.
	uint32_t GetSectionHeaderOffset() const
	{
		return m_header.e_shoff;
	}

	std::vector<uint8_t> Build()
	{
		std::vector<uint8_t> image(sizeof(ELFHEADER));
		m_header.e_phnum = static_cast<uint16_t>(m_programs.size());
		m_header.e_phoff = m_programs.empty() ? 0 : static_cast<uint32_t>(image.size());
		for(const auto& program : m_programs)
		{
			Append(image, &program, sizeof(program));
		}
		std::vector<ELFSECTIONHEADER> headers;
		std::string names(1, '\0');
		for(auto& section : m_sections)
		{
			ELFSECTIONHEADER header = section.header;
			if(!section.name.empty())
			{
				header.sh_name = static_cast<uint32_t>(names.size());
				names += section.name;
				names += '\0';
			}
			if(&section != &m_sections[0])
			{
				header.sh_offset = static_cast<uint32_t>(image.size());
				image.insert(image.end(), section.bytes.begin(), section.bytes.end());
			}
			headers.push_back(header);
		}
		if(m_nameTable)
		{
			ELFSECTIONHEADER table = {};
			table.sh_name = static_cast<uint32_t>(names.size());
			names += ".shstrtab";
			names += '\0';
			table.sh_type = 3;
			table.sh_offset = static_cast<uint32_t>(image.size());
			table.sh_size = static_cast<uint32_t>(names.size());
			table.sh_addralign = 1;
			image.insert(image.end(), names.begin(), names.end());
			m_header.e_shstrndx = static_cast<uint16_t>(headers.size());
			headers.push_back(table);
		}
		while(image.size() % 4)
		{
			image.push_back(0);
		}
		m_header.e_shnum = static_cast<uint16_t>(headers.size());
		m_header.e_shoff = static_cast<uint32_t>(image.size());
		for(const auto& header : headers)
		{
			Append(image, &header, sizeof(header));
		}
		memcpy(image.data(), &m_header, sizeof(m_header));
		return image;
	}

	// A 16-byte symbol entry.
	static std::vector<uint8_t> Symbol(uint32_t name, uint32_t value, uint32_t size, uint8_t info, uint16_t section)
	{
		std::vector<uint8_t> entry(16);
		memcpy(&entry[0], &name, 4);
		memcpy(&entry[4], &value, 4);
		memcpy(&entry[8], &size, 4);
		entry[12] = info;
		memcpy(&entry[14], &section, 2);
		return entry;
	}

private:
	struct SECTION
	{
		std::string name;
		ELFSECTIONHEADER header;
		std::vector<uint8_t> bytes;
	};

	static void Append(std::vector<uint8_t>& image, const void* data, size_t size)
	{
		const uint8_t* bytes = static_cast<const uint8_t*>(data);
		image.insert(image.end(), bytes, bytes + size);
	}

	ELFHEADER m_header;
	std::vector<SECTION> m_sections;
	std::vector<ELFPROGRAMHEADER> m_programs;
	bool m_nameTable = true;
};
