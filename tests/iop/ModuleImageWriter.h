/*
 * Makes ELF images in memory for the loader tests, from raw words or from a linked module. For the
 * first, a caller fills the public fields and calls Build, which appends the parts one by one,
 * notes where each begins and writes the file header last, when the offsets are known. For the
 * second, FromLinkedElf patches a copy of the linker's file. Values are copied in the host's byte
 * order, which must be little-endian to agree with the header.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include "framework/ELF.h"

// Writes IOP modules as the loader reads them: one loadable segment at 0
// holding .text, a REL section for it whose info words are bare types, a
// module-info section holding the gp offset and a no-bits section for the
// rest of the segment's memory.
class CModuleImageWriter
{
public:
	enum : uint32_t
	{
		SEGMENT_OFFSET = 0x100,
		SHT_PROGBITS = 1,
		SHT_STRTAB = 3,
		SHT_NOBITS = 8,
		SHT_REL = 9,
		SHT_MODULEINFO = 0x70000080,
	};

	std::vector<uint32_t> words;
	// Pairs of an offset into .text and a bare relocation type, applied in the order given; HI16
	// and LO16 pairing depends on it.
	std::vector<std::pair<uint32_t, uint32_t>> relocations;
	uint32_t entry = 0;
	// 0: the segment's memory is its file bytes.
	uint32_t memorySize = 0;
	uint32_t gpOffset = 0;
	// When false the section stays in the table as plain data, so the section indexes don't shift.
	bool withModuleInfo = true;
	unsigned int loadSegments = 1;

	std::vector<uint8_t> Build() const
	{
		uint32_t fileSize = static_cast<uint32_t>(words.size() * 4);
		// A memorySize below the file size goes into the program header unchanged, which lets a
		// test ask for an invalid segment.
		uint32_t memSize = (memorySize != 0) ? memorySize : fileSize;
		std::vector<uint8_t> image(SEGMENT_OFFSET, 0);
		Append(image, words.data(), fileSize);
		uint32_t relOffset = Size(image);
		for(const auto& relocation : relocations)
		{
			Append(image, &relocation.first, 4);
			Append(image, &relocation.second, 4);
		}
		// Also the end of the relocations: their size is taken as infoOffset - relOffset, so
		// nothing may be appended between the two.
		uint32_t infoOffset = Size(image);
		const uint32_t info[4] = {0, 0, gpOffset, 0};
		Append(image, info, sizeof(info));
		// The section calls below use byte offsets into this string: 1, 7, 17, 25 and 30. Changing
		// a name shifts those after it.
		const char names[] = "\0.text\0.rel.text\0.iopmod\0.bss\0.shstrtab";
		uint32_t namesOffset = Size(image);
		Append(image, names, sizeof(names));
		// The tables that follow hold 4-byte fields. The names take 40 bytes as they stand, so
		// this adds nothing until one changes.
		while(image.size() % 4 != 0)
		{
			image.push_back(0);
		}

		uint32_t sectionOffset = Size(image);
		std::vector<uint32_t> sections;
		auto section = [&](uint32_t name, uint32_t type, uint32_t addr, uint32_t offset, uint32_t size, uint32_t info)
		{
			const uint32_t header[10] = {name, type, 0, addr, offset, size, 0, info, 4, 0};
			sections.insert(sections.end(), header, header + 10);
		};
		// ELF keeps index 0 for an empty section. The order of these calls sets the indexes: the
		// relocations name .text as 1, and the file header names the string table as 5 of 6.
		section(0, 0, 0, 0, 0, 0);
		section(1, SHT_PROGBITS, 0, SEGMENT_OFFSET, fileSize, 0);
		section(7, SHT_REL, 0, relOffset, infoOffset - relOffset, 1);
		section(17, withModuleInfo ? SHT_MODULEINFO : SHT_PROGBITS, 0, infoOffset, sizeof(info), 0);
		// Starts where the file bytes end in memory and has no bytes in the file.
		section(25, SHT_NOBITS, fileSize, 0, memSize - fileSize, 0);
		section(30, SHT_STRTAB, 0, namesOffset, sizeof(names), 0);
		Append(image, sections.data(), static_cast<uint32_t>(sections.size() * 4));

		uint32_t programOffset = Size(image);
		for(unsigned int i = 0; i < loadSegments; i++)
		{
			const uint32_t program[8] = {1, SEGMENT_OFFSET, 0, 0, fileSize, memSize, 7, 16};
			Append(image, program, sizeof(program));
		}

		uint8_t header[52] = {0x7F, 'E', 'L', 'F', 1, 1, 1};
		Put16(header, 16, 0xFF80);
		Put16(header, 18, 8);
		Put32(header, 20, 1);
		Put32(header, 24, entry);
		Put32(header, 28, programOffset);
		Put32(header, 32, sectionOffset);
		Put16(header, 40, 52);
		Put16(header, 42, 32);
		Put16(header, 44, static_cast<uint16_t>(loadSegments));
		Put16(header, 46, 40);
		Put16(header, 48, 6);
		Put16(header, 50, 5);
		// Goes into the zeros reserved at the start; 52 bytes fit well before SEGMENT_OFFSET.
		memcpy(image.data(), header, sizeof(header));
		return image;
	}

	// The module a linker left with its relocations (ld -q): every REL info
	// word cut to its type, and ".iopmod" made the module-info section
	// holding the offset of the symbol _gp.
	static std::vector<uint8_t> FromLinkedElf(const uint8_t* elf, size_t size)
	{
		std::vector<uint8_t> image(elf, elf + size);
		CELF reader(image.data(), static_cast<uint32_t>(image.size()));
		const ELFHEADER& header = reader.GetHeader();
		// Null when there is no such section; the loop then cuts the relocations and patches
		// nothing else.
		const ELFSECTIONHEADER* info = reader.FindSection(".iopmod");
		for(unsigned int i = 0; i < header.e_shnum; i++)
		{
			const ELFSECTIONHEADER* section = reader.GetSection(i);
			uint32_t headerOffset = header.e_shoff + i * sizeof(ELFSECTIONHEADER);
			if(section->sh_type == SHT_REL)
			{
				// An entry is 8 bytes, the info word at 4. Its low byte is the type and the upper
				// three the symbol index, so 0x00000C05 becomes 0x00000005.
				for(uint32_t entry = 0; entry < section->sh_size / 8; entry++)
				{
					image[section->sh_offset + 8 * entry + 5] = 0;
					image[section->sh_offset + 8 * entry + 6] = 0;
					image[section->sh_offset + 8 * entry + 7] = 0;
				}
			}
			if(section == info)
			{
				Put32(image.data(), headerOffset + offsetof(ELFSECTIONHEADER, sh_type), SHT_MODULEINFO);
				Put32(image.data(), section->sh_offset + 8, FindSymbol(image, "_gp"));
			}
		}
		return image;
	}

	// The value of a symbol of the ELF's .symtab; 0xFFFFFFFF when it has none.
	static uint32_t FindSymbol(const std::vector<uint8_t>& image, const char* name)
	{
		CELF reader(image.data(), static_cast<uint32_t>(image.size()));
		const ELFSECTIONHEADER* symbols = reader.FindSection(".symtab");
		const ELFSECTIONHEADER* strings = reader.FindSection(".strtab");
		if(symbols == nullptr || strings == nullptr)
		{
			return ~0U;
		}
		// A symbol takes 16 bytes, with the name offset at 0 and the value at 4. A partial entry
		// at the end is skipped, and the first match wins.
		for(uint32_t offset = 0; offset + 16 <= symbols->sh_size; offset += 16)
		{
			uint32_t nameOffset = 0;
			uint32_t value = 0;
			memcpy(&nameOffset, image.data() + symbols->sh_offset + offset, 4);
			memcpy(&value, image.data() + symbols->sh_offset + offset + 4, 4);
			const char* symbol = reinterpret_cast<const char*>(image.data() + strings->sh_offset + nameOffset);
			if(nameOffset < strings->sh_size && strcmp(symbol, name) == 0)
			{
				return value;
			}
		}
		return ~0U;
	}

private:
	static uint32_t Size(const std::vector<uint8_t>& image)
	{
		return static_cast<uint32_t>(image.size());
	}
	static void Append(std::vector<uint8_t>& image, const void* data, uint32_t size)
	{
		auto bytes = static_cast<const uint8_t*>(data);
		image.insert(image.end(), bytes, bytes + size);
	}
	static void Put16(uint8_t* target, uint32_t offset, uint16_t value)
	{
		memcpy(target + offset, &value, 2);
	}
	static void Put32(uint8_t* target, uint32_t offset, uint32_t value)
	{
		memcpy(target + offset, &value, 4);
	}
};
