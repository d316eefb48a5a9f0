#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include "framework/ELF.h"

// What the ELF viewer reads out of an image beyond the headers: section
// names, the symbol table and the section bytes. The headers may say
// anything, so every read is held to the image: counts are cut to the bytes
// present and names that point outside their table read as empty.
class CELFViewModel
{
public:
	struct SYMBOLROW
	{
		std::string name;
		std::string address;
		std::string size;
		std::string type;
		std::string binding;
		std::string section;
	};

	// A run of bytes inside the image; null and 0 for none.
	struct BYTES
	{
		const uint8_t* data = nullptr;
		uint32_t size = 0;
	};

	enum
	{
		SYMBOL_ENTRY_SIZE = 16,
		SHT_NOBITS = 8,
	};

	explicit CELFViewModel(const CELF& elf);

	unsigned int GetSectionCount() const;
	unsigned int GetProgramCount() const;

	// The name in the section-name table, empty when there's no table or the
	// name lies outside it.
	std::string GetSectionName(unsigned int index) const;
	// The name, or "Section " and the index when it is empty.
	std::string GetSectionTitle(unsigned int index) const;
	// "Segment " and the index.
	static std::string GetSegmentTitle(unsigned int index);

	// Both ".strtab" and ".symtab" are there.
	bool HasSymbolsItem() const;
	// One row per symbol entry present in the image; none without a
	// ".symtab" whose linked string table is a section of the file.
	uint32_t GetSymbolCount() const;
	// Empty texts for an index not below the count.
	SYMBOLROW GetSymbolRow(uint32_t index) const;
	std::vector<SYMBOLROW> GetSymbolRows() const;

	// What the section's hex view shows: nothing for a section without bytes
	// in the file, else its bytes cut to the image.
	BYTES GetSectionBytes(unsigned int index) const;

private:
	struct SYMBOLTABLE
	{
		BYTES entries;
		BYTES names;
		uint32_t count = 0;
	};

	SYMBOLTABLE FindSymbolTable() const;
	static SYMBOLROW GetSymbolRow(const SYMBOLTABLE& table, uint32_t index);
	// The part of [offset, offset + size) that lies inside the image.
	BYTES ClampToImage(uint32_t offset, uint32_t size) const;
	// The string at offset inside the table, up to its terminator or the
	// table's end; empty when offset is outside the table.
	static std::string ReadString(const BYTES& table, uint32_t offset);

	const CELF& m_elf;
	// Found once: the list asks for its rows one at a time.
	SYMBOLTABLE m_symbols;
};
