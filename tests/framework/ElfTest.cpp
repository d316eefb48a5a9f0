/*
 * Tests the ELF reader on an executable embedded as a byte array. CELF is built on a copy of that
 * image, either intact or with header fields overwritten or bytes cut off, and the tests check
 * which damage makes the constructor throw and which just makes lookups return null. Damage to the
 * identification bytes or the header tables refuses the file; bad names, name tables or symbol
 * tables leave it open with those items not found. The last tests load the image through CElfFile
 * from a stream.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "framework/PtrStream.h"
#include "framework/ELF.h"
#include "framework/ElfFile.h"
#include "tests/TestSupport.h"
#include "g_vblankCounter.h"

namespace
{
	const char* const INVALID = "This file isn't a valid ELF file.";
	const char* const UNSUPPORTED =
	    "This ELF file format is not supported. Only 32-bits LSB ordered ELFs are supported.";

	// Returns a fresh writable copy, so a test can damage it without affecting the embedded array
	// or other tests.
	std::vector<uint8_t> Image()
	{
		return std::vector<uint8_t>(g_vblankCounter, g_vblankCounter + g_vblankCounter_SIZE);
	}

	// Copies the value bytewise, so the offset need not be aligned. Nothing is checked: offset
	// plus the size of Type must lie inside the image. The type is spelled out at the calls,
	// because it decides how many bytes are overwritten.
	template <typename Type> void Poke(std::vector<uint8_t>& image, size_t offset, Type value)
	{
		memcpy(image.data() + offset, &value, sizeof(value));
	}

	// Gives the message thrown while constructing a CELF, or "(no exception)" if the image is
	// accepted.
	std::string ErrorOf(const std::vector<uint8_t>& image)
	{
		return TestSupport::RuntimeErrorOf([&]() { CELF elf(image.data(), static_cast<uint32_t>(image.size())); });
	}

	// Copies the header out instead of casting the pointer, so later changes to the image don't
	// alter it. The image must hold at least a full header.
	ELFHEADER HeaderOf(const std::vector<uint8_t>& image)
	{
		ELFHEADER header;
		memcpy(&header, image.data(), sizeof(header));
		return header;
	}
}

// The test executable is linked with one loadable segment holding .text at
// 0x00100000, and keeps .symtab, .strtab and .shstrtab.
TEST(ElfTest, ReadsTheHeadersOfAnExecutable)
{
	auto image = Image();
	CELF elf(image.data(), static_cast<uint32_t>(image.size()));
	const ELFHEADER& header = elf.GetHeader();
	EXPECT_EQ(CELF::ET_EXEC, header.e_type);
	EXPECT_EQ(CELF::EM_MIPS, header.e_machine);
	EXPECT_EQ(0x00100000U, header.e_entry);
	ASSERT_EQ(1, header.e_phnum);
	const ELFPROGRAMHEADER* program = elf.GetProgram(0);
	ASSERT_NE(nullptr, program);
	EXPECT_EQ(1U, program->p_type);
	EXPECT_EQ(0x00100000U, program->p_vaddr);
	// There is one program header, so index 1 is the first invalid one and must give null.
	EXPECT_EQ(nullptr, elf.GetProgram(1));

	const ELFSECTIONHEADER* text = elf.FindSection(".text");
	ASSERT_NE(nullptr, text);
	EXPECT_EQ(0x00100000U, text->sh_addr);
	EXPECT_EQ(program->p_offset, text->sh_offset);
	// The first instruction: lui t0, 0x1000.
	uint32_t word = 0;
	memcpy(&word, elf.GetImage() + text->sh_offset, 4);
	EXPECT_EQ(0x3C081000U, word);

	const ELFSECTIONHEADER* symbols = elf.FindSection(".symtab");
	ASSERT_NE(nullptr, symbols);
	// The symbol table is a pointer into the image itself, at the offset its section header
	// states.
	EXPECT_EQ(elf.GetImage() + symbols->sh_offset, elf.GetSymbolTable());
	// Names must match in full and in case; a prefix such as ".tex" is not enough.
	EXPECT_EQ(nullptr, elf.FindSection(".TEXT"));
	EXPECT_EQ(nullptr, elf.FindSection(".tex"));
	EXPECT_EQ(nullptr, elf.FindSection(".data"));
	EXPECT_EQ(nullptr, elf.GetSection(header.e_shnum));
}

TEST(ElfTest, FileWithoutSectionsOrNameTable)
{
	auto image = Image();
	// With a section count of zero, lookups by name and by index both have to return null, though
	// the file itself is accepted.
	Poke<uint16_t>(image, offsetof(ELFHEADER, e_shnum), 0);
	{
		CELF elf(image.data(), static_cast<uint32_t>(image.size()));
		EXPECT_EQ(nullptr, elf.FindSection(".text"));
		EXPECT_EQ(nullptr, elf.GetSymbolTable());
		EXPECT_EQ(nullptr, elf.GetSection(0));
	}
	image = Image();
	// The index of the name table now points past the last section. Sections can still be reached
	// by index, but not by name, and the symbol table is lost as well. Even the empty name must
	// find nothing.
	Poke<uint16_t>(image, offsetof(ELFHEADER, e_shstrndx), 0xFFFF);
	CELF elf(image.data(), static_cast<uint32_t>(image.size()));
	EXPECT_NE(nullptr, elf.GetSection(1));
	EXPECT_EQ(nullptr, elf.FindSection(".text"));
	EXPECT_EQ(nullptr, elf.FindSection(""));
	EXPECT_EQ(nullptr, elf.GetSymbolTable());
}

TEST(ElfTest, FormatChecks)
{
	struct CASE
	{
		size_t offset;
		uint8_t value;
		const char* error;
	};
	// Bytes 0 to 3 are the magic number, byte 4 the class and byte 5 the byte order. A wrong magic
	// means the file is no ELF at all; a 64-bit class or big-endian order, both coded as 2, gives
	// the other message, as does 0.
	const CASE cases[] = {
	    {0, 0x7E, INVALID},  {1, 'e', INVALID},   {3, 'G', INVALID},   {4, 2, UNSUPPORTED},
	    {4, 0, UNSUPPORTED}, {5, 2, UNSUPPORTED}, {5, 0, UNSUPPORTED},
	};
	for(const auto& entry : cases)
	{
		auto image = Image();
		image[entry.offset] = entry.value;
		EXPECT_EQ(entry.error, ErrorOf(image)) << "byte " << entry.offset;
	}
	// The text is longer than an ELF header, so it is the magic number that refuses it and not its
	// size.
	std::string text = "This is a text file, not an executable; it has more than fifty-two bytes.\n";
	EXPECT_EQ(INVALID, ErrorOf(std::vector<uint8_t>(text.begin(), text.end())));
	EXPECT_EQ(INVALID, ErrorOf(std::vector<uint8_t>()));
	// A null pointer must be refused even when the stated size is not zero.
	EXPECT_EQ(INVALID, TestSupport::RuntimeErrorOf([]() { CELF elf(nullptr, 100); }));
}

// Every cut of the file that loses part of a header table is refused; the
// cuts after the tables leave the headers readable.
TEST(ElfTest, TruncatedFilesAreRefused)
{
	auto image = Image();
	ELFHEADER header = HeaderOf(image);
	// 32 and 40 are the sizes of a program header and a section header in a 32-bit ELF file. The
	// later of the two table ends must be the end of the image, so that losing a single byte
	// already damages a table.
	uint32_t tablesEnd = std::max<uint32_t>(header.e_phoff + header.e_phnum * 32, header.e_shoff + header.e_shnum * 40);
	ASSERT_EQ(image.size(), tablesEnd);
	for(size_t size = 0; size < image.size(); size++)
	{
		std::vector<uint8_t> cut(image.begin(), image.begin() + size);
		// The expectation is worked out from the intact header, as a short cut may no longer
		// contain one.
		bool tablesInside = size >= sizeof(ELFHEADER) && header.e_phoff + header.e_phnum * 32U <= size &&
		                    header.e_shoff + header.e_shnum * 40U <= size;
		EXPECT_EQ(tablesInside ? "(no exception)" : INVALID, ErrorOf(cut)) << "size " << size;
	}
}

TEST(ElfTest, TableOffsetsBeyondTheImageAreRefused)
{
	struct CASE
	{
		size_t offset;
		uint32_t value;
		size_t width;
	};
	// The large offsets test the arithmetic. For one program header, 0xFFFFFFF0 + 32 wraps to 0x10
	// in 32 bits and would seem to lie inside the image. The 0xFFFF counts make the tables
	// themselves too long: 65535 section headers take 2621400 bytes.
	const CASE cases[] = {
	    {offsetof(ELFHEADER, e_phoff), 0xFFFFFFF0, 4}, {offsetof(ELFHEADER, e_phoff), 0x7FFFFFFF, 4},
	    {offsetof(ELFHEADER, e_shoff), 0xFFFFFFFF, 4}, {offsetof(ELFHEADER, e_phnum), 0xFFFF, 2},
	    {offsetof(ELFHEADER, e_shnum), 0xFFFF, 2},
	};
	for(const auto& entry : cases)
	{
		auto image = Image();
		// The width keeps a two-byte field from spilling into its neighbour; on a little-endian
		// host the low bytes of the value are the ones copied.
		memcpy(image.data() + entry.offset, &entry.value, entry.width);
		EXPECT_EQ(INVALID, ErrorOf(image)) << "field at " << entry.offset;
	}
}

TEST(ElfTest, NamesAndTablesOutsideTheImageAreNotRead)
{
	auto image = Image();
	ELFHEADER header = HeaderOf(image);
	// These are file positions of section headers: the one for the name table, then section 1,
	// which is .text, and section 2, which is .symtab.
	size_t namesHeader = header.e_shoff + header.e_shstrndx * sizeof(ELFSECTIONHEADER);
	size_t textHeader = header.e_shoff + 1 * sizeof(ELFSECTIONHEADER);
	size_t symbolsHeader = header.e_shoff + 2 * sizeof(ELFSECTIONHEADER);

	// A name offset beyond the name table.
	auto badName = image;
	Poke<uint32_t>(badName, textHeader + offsetof(ELFSECTIONHEADER, sh_name), 0x7FFFFFF0);
	{
		CELF elf(badName.data(), static_cast<uint32_t>(badName.size()));
		EXPECT_EQ(nullptr, elf.FindSection(".text"));
		// One bad name hides just its own section; the search must go on past it.
		EXPECT_NE(nullptr, elf.FindSection(".symtab"));
	}
	// A name table that runs past the end of the image.
	for(uint32_t value : {0xFFFFFF00U, static_cast<uint32_t>(image.size())})
	{
		auto badTable = image;
		// The first size would wrap around when added to the table's offset; the second is too
		// long because the table does not start at 0.
		Poke<uint32_t>(badTable, namesHeader + offsetof(ELFSECTIONHEADER, sh_size), value);
		CELF elf(badTable.data(), static_cast<uint32_t>(badTable.size()));
		EXPECT_EQ(nullptr, elf.FindSection(".text"));
	}
	// A name table whose last name lacks its terminator inside the table.
	auto shortTable = image;
	uint32_t tableSize = 0;
	memcpy(&tableSize, image.data() + namesHeader + offsetof(ELFSECTIONHEADER, sh_size), 4);
	uint32_t textName = 0;
	memcpy(&textName, image.data() + textHeader + offsetof(ELFSECTIONHEADER, sh_name), 4);
	// ".text" has five characters, so the table now ends right before the terminator. Comparing
	// the name must not read on into the bytes behind the table.
	Poke<uint32_t>(shortTable, namesHeader + offsetof(ELFSECTIONHEADER, sh_size), textName + 5);
	{
		CELF elf(shortTable.data(), static_cast<uint32_t>(shortTable.size()));
		EXPECT_EQ(nullptr, elf.FindSection(".text"));
	}
	// A symbol table that doesn't fit.
	auto badSymbols = image;
	Poke<uint32_t>(badSymbols, symbolsHeader + offsetof(ELFSECTIONHEADER, sh_size), 0x10000);
	{
		CELF elf(badSymbols.data(), static_cast<uint32_t>(badSymbols.size()));
		// The section header is still valid and can be found by name, but its 0x10000 bytes exceed
		// the image, so no pointer to the contents is given out.
		EXPECT_NE(nullptr, elf.FindSection(".symtab"));
		EXPECT_EQ(nullptr, elf.GetSymbolTable());
	}
}

TEST(ElfTest, ElfFileReadsTheWholeStream)
{
	Framework::CPtrStream stream(g_vblankCounter, g_vblankCounter_SIZE);
	CElfFile file(stream);
	EXPECT_EQ(g_vblankCounter_SIZE, file.GetImageSize());
	EXPECT_EQ(g_vblankCounter_SIZE, file.GetFileSize());
	// The image must be the file's own copy and not a pointer into the stream's memory.
	EXPECT_NE(static_cast<const uint8_t*>(g_vblankCounter), file.GetImage());
	EXPECT_EQ(0, memcmp(g_vblankCounter, file.GetImage(), g_vblankCounter_SIZE));
	EXPECT_NE(nullptr, file.FindSection(".text"));
}

TEST(ElfTest, ElfFileFromStreamsThatDontHoldAFile)
{
	// Started past the header: only the bytes read are the image.
	Framework::CPtrStream moved(g_vblankCounter, g_vblankCounter_SIZE);
	// Reading starts at the current position, so the image begins at byte 4 and lacks the magic
	// number. CElfFile does not rewind the stream.
	moved.Seek(4, Framework::FromStart);
	EXPECT_EQ(INVALID, TestSupport::RuntimeErrorOf([&]() { CElfFile file(moved); }));
	Framework::CPtrStream empty(g_vblankCounter, 0);
	EXPECT_EQ(INVALID, TestSupport::RuntimeErrorOf([&]() { CElfFile file(empty); }));
}
