#pragma once

#include <vector>
#include "ElfImageBuilder.h"

// The viewer tests' executable: code, data, a NOBITS .bss, a symbol table
// with its strings and two segments. Its layout, worked out by hand:
//   0x000 header, 0x034 two program headers, 0x074 .text (16 bytes),
//   0x084 .data (8), 0x08C .bss (no bytes, 0x40 in memory), 0x08C .symtab
//   (4 entries), 0x0CC .strtab (13), 0x0D9 .shstrtab (44), padding to 0x108,
//   0x108 seven section headers (the null one first, .shstrtab last).
namespace SampleElf
{
	enum
	{
		TEXT = 1,
		DATA = 2,
		BSS = 3,
		SYMTAB = 4,
		STRTAB = 5,
		SHSTRTAB = 6,
		SECTION_COUNT = 7,
		IMAGE_SIZE = 0x108 + 7 * 40,
	};

	inline std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
	{
		std::vector<uint8_t> bytes;
		for(uint32_t word : words)
		{
			for(int i = 0; i < 4; i++)
			{
				bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
			}
		}
		return bytes;
	}

	inline CElfImageBuilder MakeBuilder()
	{
		CElfImageBuilder builder;
		builder.Header().e_flags = 0x20924001;

		// addiu v0, zero, 1; jr ra; nop; nop
		builder.AddSection(".text", 1, Words({0x24020001, 0x03E00008, 0x00000000, 0x00000000}));
		builder.Section(TEXT).sh_flags = 6;
		builder.Section(TEXT).sh_addr = 0x00100000;
		builder.Section(TEXT).sh_addralign = 8;

		builder.AddSection(".data", 1, Words({0x44332211, 0x88776655}));
		builder.Section(DATA).sh_flags = 3;
		builder.Section(DATA).sh_addr = 0x00100010;
		builder.Section(DATA).sh_addralign = 4;

		builder.AddSection(".bss", 8, {});
		builder.Section(BSS).sh_flags = 3;
		builder.Section(BSS).sh_addr = 0x00100018;
		builder.Section(BSS).sh_size = 0x40;
		builder.Section(BSS).sh_addralign = 0x10;

		std::vector<uint8_t> symbols;
		for(const auto& entry : {
		        CElfImageBuilder::Symbol(0, 0, 0, 0, 0),
		        CElfImageBuilder::Symbol(1, 0x00100000, 0x10, 0x12, TEXT),
		        CElfImageBuilder::Symbol(6, 0x00100018, 0x40, 0x21, BSS),
		        // A name far outside the string table.
		        CElfImageBuilder::Symbol(0x1000, 0xFFFFFFF0, 0, 0x04, 0xFFF1),
		    })
		{
			symbols.insert(symbols.end(), entry.begin(), entry.end());
		}
		builder.AddSection(".symtab", 2, symbols);
		builder.Section(SYMTAB).sh_link = STRTAB;
		builder.Section(SYMTAB).sh_info = 1;
		builder.Section(SYMTAB).sh_addralign = 4;
		builder.Section(SYMTAB).sh_entsize = 16;

		const char strings[] = "\0main\0buffer";
		builder.AddSection(".strtab", 3, std::vector<uint8_t>(strings, strings + sizeof(strings)));

		ELFPROGRAMHEADER load = {1, 0x74, 0x00100000, 0x00100000, 0x18, 0x58, 7, 0x10};
		builder.AddProgram(load);
		ELFPROGRAMHEADER special = {0x70000000, 0x8C, 0, 0, 0, 0, 4, 4};
		builder.AddProgram(special);
		return builder;
	}

	inline std::vector<uint8_t> Build()
	{
		return MakeBuilder().Build();
	}
}
