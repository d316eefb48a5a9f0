/*
 * Turns raw image bytes into names, symbol rows and byte runs for the viewer's pages. Reads of
 * file contents pass through ClampToImage, which cuts a header's range to the image, and
 * ReadString, which stays inside such a range. The symbol table is located once, in the
 * constructor, and the row methods work from that stored result, so the image must stay in place
 * while the model is used.
 */
#include "ui_win32/debugger/ELFViewModel.h"
#include <algorithm>
#include "mips/HexString.h"
#include "ui_win32/debugger/ELFFieldText.h"

CELFViewModel::CELFViewModel(const CELF& elf)
    : m_elf(elf)
{
	m_symbols = FindSymbolTable();
}

unsigned int CELFViewModel::GetSectionCount() const
{
	return m_elf.GetHeader().e_shnum;
}

unsigned int CELFViewModel::GetProgramCount() const
{
	return m_elf.GetHeader().e_phnum;
}

// With an image of 100 bytes, offset 90 and size 40 give 10 bytes. The offset is checked first so
// that the subtraction can't wrap, and offset + size is never computed because it could overflow.
CELFViewModel::BYTES CELFViewModel::ClampToImage(uint32_t offset, uint32_t size) const
{
	BYTES bytes;
	const uint32_t imageSize = m_elf.GetImageSize();
	if(m_elf.GetImage() == nullptr || offset >= imageSize)
	{
		return bytes;
	}
	bytes.data = m_elf.GetImage() + offset;
	bytes.size = std::min(size, imageSize - offset);
	// An empty run has one form, null and 0, even when the offset was inside the image.
	if(bytes.size == 0)
	{
		bytes.data = nullptr;
	}
	return bytes;
}

std::string CELFViewModel::ReadString(const BYTES& table, uint32_t offset)
{
	if(table.data == nullptr || offset >= table.size)
	{
		return std::string();
	}
	const char* start = reinterpret_cast<const char*>(table.data) + offset;
	uint32_t length = 0;
	// The table's end stops an unterminated name: at offset 7 of a 10-byte table, at most 3
	// characters are read.
	while(offset + length < table.size && start[length] != 0)
	{
		length++;
	}
	return std::string(start, length);
}

std::string CELFViewModel::GetSectionName(unsigned int index) const
{
	const ELFSECTIONHEADER* section = m_elf.GetSection(index);
	const ELFSECTIONHEADER* names = m_elf.GetSection(m_elf.GetHeader().e_shstrndx);
	if(section == nullptr || names == nullptr)
	{
		return std::string();
	}
	return ReadString(ClampToImage(names->sh_offset, names->sh_size), section->sh_name);
}

std::string CELFViewModel::GetSectionTitle(unsigned int index) const
{
	std::string name = GetSectionName(index);
	return name.empty() ? "Section " + std::to_string(index) : name;
}

std::string CELFViewModel::GetSegmentTitle(unsigned int index)
{
	return "Segment " + std::to_string(index);
}

bool CELFViewModel::HasSymbolsItem() const
{
	return m_elf.FindSection(".strtab") != nullptr && m_elf.FindSection(".symtab") != nullptr;
}

CELFViewModel::SYMBOLTABLE CELFViewModel::FindSymbolTable() const
{
	SYMBOLTABLE table;
	const ELFSECTIONHEADER* symbols = m_elf.FindSection(".symtab");
	if(symbols == nullptr)
	{
		return table;
	}
	// A symbol table's sh_link is the section index of its string table, so the strings are found
	// without relying on a section name.
	const ELFSECTIONHEADER* strings = m_elf.GetSection(symbols->sh_link);
	if(strings == nullptr)
	{
		return table;
	}
	table.entries = ClampToImage(symbols->sh_offset, symbols->sh_size);
	table.names = ClampToImage(strings->sh_offset, strings->sh_size);
	// Only whole entries that are in the file.
	table.count = table.entries.size / SYMBOL_ENTRY_SIZE;
	return table;
}

uint32_t CELFViewModel::GetSymbolCount() const
{
	return m_symbols.count;
}

CELFViewModel::SYMBOLROW CELFViewModel::GetSymbolRow(uint32_t index) const
{
	return GetSymbolRow(m_symbols, index);
}

CELFViewModel::SYMBOLROW CELFViewModel::GetSymbolRow(const SYMBOLTABLE& table, uint32_t index)
{
	SYMBOLROW row;
	if(index >= table.count)
	{
		return row;
	}
	// Since index is below count, the entry's 16 bytes lie inside the clamped run and the product
	// can't overflow.
	const uint8_t* entry = table.entries.data + index * SYMBOL_ENTRY_SIZE;
	// Assembles a little-endian word byte by byte, so the entry needs no alignment: 78 56 34 12
	// gives 0x12345678.
	auto word = [entry](unsigned int at)
	{
		return static_cast<uint32_t>(entry[at]) | (static_cast<uint32_t>(entry[at + 1]) << 8) |
		       (static_cast<uint32_t>(entry[at + 2]) << 16) | (static_cast<uint32_t>(entry[at + 3]) << 24);
	};
	// This byte packs both type and binding, so it goes to both text functions.
	const uint8_t info = entry[12];
	const uint16_t sectionIndex = static_cast<uint16_t>(entry[14] | (entry[15] << 8));
	row.name = ReadString(table.names, word(0));
	row.address = "0x" + FormatHexString(word(4), 8);
	row.size = "0x" + FormatHexString(word(8), 8);
	row.type = CELFFieldText::GetSymbolTypeText(info);
	row.binding = CELFFieldText::GetSymbolBindingText(info);
	row.section = CELFFieldText::GetSymbolSectionText(sectionIndex);
	return row;
}

std::vector<CELFViewModel::SYMBOLROW> CELFViewModel::GetSymbolRows() const
{
	const SYMBOLTABLE& table = m_symbols;
	std::vector<SYMBOLROW> rows;
	rows.reserve(table.count);
	for(uint32_t i = 0; i < table.count; i++)
	{
		rows.push_back(GetSymbolRow(table, i));
	}
	return rows;
}

CELFViewModel::BYTES CELFViewModel::GetSectionBytes(unsigned int index) const
{
	const ELFSECTIONHEADER* section = m_elf.GetSection(index);
	// A SHT_NOBITS section has a size but occupies no file space; reading at its offset would show
	// bytes belonging to something else.
	if(section == nullptr || section->sh_type == SHT_NOBITS)
	{
		return BYTES();
	}
	return ClampToImage(section->sh_offset, section->sh_size);
}
