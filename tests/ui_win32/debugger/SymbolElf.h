#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// A small ELF32 image written by the tests: sections null, ".shstrtab",
// ".strtab", ".symtab" (linked to 2), in that order, the section headers
// after the string tables and the symbol table last in the file, so that a
// symbol table cut short reads no other table's bytes.
class CSymbolElf
{
public:
	struct SYMBOL
	{
		std::string name;
		uint32_t value;
		uint8_t info;
	};

	enum : unsigned int
	{
		SECTION_SHSTRTAB = 1,
		SECTION_STRTAB = 2,
		SECTION_SYMTAB = 3,
		SECTION_COUNT = 4,
		// Field offsets inside a section header.
		SH_NAME = 0,
		SH_OFFSET = 16,
		SH_SIZE = 20,
		SH_LINK = 24,
	};

	// The symbols follow the null entry that every symbol table starts with.
	explicit CSymbolElf(const std::vector<SYMBOL>& symbols, bool withSymbolTable = true)
	{
		const std::string sectionNames = std::string("\0.shstrtab\0.strtab\0.symtab\0", 27);
		std::string names(1, '\0');
		std::vector<uint32_t> nameOffsets;
		for(const auto& symbol : symbols)
		{
			nameOffsets.push_back(static_cast<uint32_t>(names.size()));
			names += symbol.name;
			names += '\0';
		}

		m_image.assign(52, 0);
		const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 1, 1, 1};
		std::memcpy(m_image.data(), ident, sizeof(ident));
		Put16(16, 2); // ET_EXEC
		Put16(18, 8); // EM_MIPS
		Put32(20, 1);
		Put16(40, 52);
		Put16(46, 40);
		Put16(50, SECTION_SHSTRTAB);

		const uint32_t sectionNamesOffset = Append(sectionNames);
		m_stringTableOffset = Append(names);
		Align();
		m_sectionHeaderOffset = static_cast<uint32_t>(m_image.size());
		m_image.resize(m_image.size() + SECTION_COUNT * 40);
		Put32(32, m_sectionHeaderOffset);
		Put16(48, SECTION_COUNT);

		std::string symbolBytes(16, '\0');
		for(size_t index = 0; index < symbols.size(); index++)
		{
			char entry[16] = {};
			const uint32_t name = nameOffsets[index];
			std::memcpy(entry + 0, &name, 4);
			std::memcpy(entry + 4, &symbols[index].value, 4);
			entry[12] = static_cast<char>(symbols[index].info);
			symbolBytes.append(entry, 16);
		}
		const uint32_t symbolTableOffset = Append(symbolBytes);

		SetSectionField(SECTION_SHSTRTAB, SH_NAME, 1);
		SetSectionField(SECTION_SHSTRTAB, SH_OFFSET, sectionNamesOffset);
		SetSectionField(SECTION_SHSTRTAB, SH_SIZE, static_cast<uint32_t>(sectionNames.size()));
		SetSectionField(SECTION_STRTAB, SH_NAME, 11);
		SetSectionField(SECTION_STRTAB, SH_OFFSET, m_stringTableOffset);
		SetSectionField(SECTION_STRTAB, SH_SIZE, static_cast<uint32_t>(names.size()));
		// Without a symbol table the last section keeps a name of its own.
		SetSectionField(SECTION_SYMTAB, SH_NAME, withSymbolTable ? 19 : 0);
		SetSectionField(SECTION_SYMTAB, SH_OFFSET, symbolTableOffset);
		SetSectionField(SECTION_SYMTAB, SH_SIZE, static_cast<uint32_t>(symbolBytes.size()));
		SetSectionField(SECTION_SYMTAB, SH_LINK, SECTION_STRTAB);
	}

	void SetSectionField(unsigned int section, unsigned int field, uint32_t value)
	{
		Put32(m_sectionHeaderOffset + section * 40 + field, value);
	}

	uint32_t GetSectionField(unsigned int section, unsigned int field) const
	{
		uint32_t value = 0;
		std::memcpy(&value, m_image.data() + m_sectionHeaderOffset + section * 40 + field, 4);
		return value;
	}

	std::vector<uint8_t>& GetImage()
	{
		return m_image;
	}

private:
	uint32_t Append(const std::string& bytes)
	{
		const auto offset = static_cast<uint32_t>(m_image.size());
		m_image.insert(m_image.end(), bytes.begin(), bytes.end());
		return offset;
	}

	void Align()
	{
		m_image.resize((m_image.size() + 3) & ~size_t(3));
	}

	void Put16(size_t offset, uint16_t value)
	{
		std::memcpy(m_image.data() + offset, &value, 2);
	}

	void Put32(size_t offset, uint32_t value)
	{
		std::memcpy(m_image.data() + offset, &value, 4);
	}

	std::vector<uint8_t> m_image;
	uint32_t m_stringTableOffset = 0;
	uint32_t m_sectionHeaderOffset = 0;
};
