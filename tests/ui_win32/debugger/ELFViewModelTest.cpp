/*
 * Checks how CELFViewModel turns a parsed ELF image into section titles, section bytes and symbol
 * rows. The tests build the sample image, often patch header words in it, parse it with CELF and
 * question a model made from that. Section bytes are pointers into the image vector, so the vector
 * has to outlive their use. The last two tests run the viewer's reads over cut and scrambled
 * images, where the reads must stay inside the buffer and, for some inputs, the parse may throw
 * std::runtime_error instead.
 */
#include <gtest/gtest.h>
#include <random>
#include <stdexcept>
#include "SampleElf.h"
#include "ui_win32/debugger/ELFViewModel.h"

namespace
{
	struct SYMBOLCASE
	{
		const char* name;
		const char* address;
		const char* size;
		const char* type;
		const char* binding;
		const char* section;
	};

	void ExpectRows(const std::vector<CELFViewModel::SYMBOLROW>& rows, const std::vector<SYMBOLCASE>& expected)
	{
		ASSERT_EQ(rows.size(), expected.size());
		for(size_t i = 0; i < rows.size(); i++)
		{
			EXPECT_EQ(rows[i].name, expected[i].name) << "row " << i;
			EXPECT_EQ(rows[i].address, expected[i].address) << "row " << i;
			EXPECT_EQ(rows[i].size, expected[i].size) << "row " << i;
			EXPECT_EQ(rows[i].type, expected[i].type) << "row " << i;
			EXPECT_EQ(rows[i].binding, expected[i].binding) << "row " << i;
			EXPECT_EQ(rows[i].section, expected[i].section) << "row " << i;
		}
	}

	void PutWord(std::vector<uint8_t>& image, uint32_t offset, uint32_t value)
	{
		// Copies the value in the host's byte order, which suits the image on a little-endian
		// machine. The offset needs no alignment but must leave four bytes before the end of the
		// vector.
		memcpy(&image[offset], &value, 4);
	}

	// Where a section header's field lies in the sample image.
	uint32_t SectionField(unsigned int index, size_t field)
	{
		// For example, sh_size lies 20 bytes into a header of 40, so for .shstrtab, section 6,
		// this gives 0x108 + 240 + 20 = 0x20C.
		return 0x108 + index * sizeof(ELFSECTIONHEADER) + static_cast<uint32_t>(field);
	}

	// Runs everything the viewer reads over an image that parses.
	void ReadEverything(const CELF& elf)
	{
		// The returned titles and rows are dropped, since making them is what is tested: a read
		// outside the buffer shows up under a sanitizer, and the section bytes are also checked
		// against the image's bounds.
		CELFViewModel model(elf);
		for(unsigned int i = 0; i < model.GetSectionCount(); i++)
		{
			model.GetSectionTitle(i);
			auto bytes = model.GetSectionBytes(i);
			if(bytes.data != nullptr)
			{
				ASSERT_GE(bytes.data, elf.GetImage());
				ASSERT_LE(bytes.data + bytes.size, elf.GetImage() + elf.GetImageSize());
				// Being volatile, the sum has to be updated for each byte. Without that the
				// compiler could drop the unused sum together with the reads.
				volatile uint8_t sum = 0;
				for(uint32_t b = 0; b < bytes.size; b++)
				{
					sum += bytes.data[b];
				}
			}
		}
		model.HasSymbolsItem();
		model.GetSymbolRows();
	}
}

TEST(ELFViewModelTest, SectionTitlesComeFromTheNameTable)
{
	const auto image = SampleElf::Build();
	CELF elf(image.data(), static_cast<uint32_t>(image.size()));
	CELFViewModel model(elf);
	ASSERT_EQ(model.GetSectionCount(), 7u);
	ASSERT_EQ(model.GetProgramCount(), 2u);
	const char* const titles[] = {"Section 0", ".text", ".data", ".bss", ".symtab", ".strtab", ".shstrtab"};
	for(unsigned int i = 0; i < 7; i++)
	{
		EXPECT_EQ(model.GetSectionTitle(i), titles[i]);
	}
	// The name itself stays empty; it is the title that falls back to the section's number.
	EXPECT_EQ(model.GetSectionName(0), "");
	EXPECT_EQ(CELFViewModel::GetSegmentTitle(0), "Segment 0");
	EXPECT_EQ(CELFViewModel::GetSegmentTitle(12), "Segment 12");
	EXPECT_TRUE(model.HasSymbolsItem());
}

TEST(ELFViewModelTest, WithoutANameTableSectionsAreNumbered)
{
	struct
	{
		// 7 is one past the last section and 0xFFFF far past it. 0 is an existing section, but it
		// supplies no names either.
		uint16_t nameTableIndex;
	} cases[] = {{7}, {0xFFFF}, {0}};
	for(const auto& c : cases)
	{
		auto image = SampleElf::Build();
		image[offsetof(ELFHEADER, e_shstrndx)] = static_cast<uint8_t>(c.nameTableIndex);
		image[offsetof(ELFHEADER, e_shstrndx) + 1] = static_cast<uint8_t>(c.nameTableIndex >> 8);
		CELF elf(image.data(), static_cast<uint32_t>(image.size()));
		CELFViewModel model(elf);
		for(unsigned int i = 0; i < 7; i++)
		{
			EXPECT_EQ(model.GetSectionTitle(i), "Section " + std::to_string(i)) << c.nameTableIndex;
		}
		// No names, so no ".symtab" either.
		EXPECT_FALSE(model.HasSymbolsItem());
		// The symbol table is found by its section name, so losing the names empties the list
		// although the symbol data is intact.
		EXPECT_TRUE(model.GetSymbolRows().empty());
	}
}

TEST(ELFViewModelTest, NamesAreHeldToTheNameTableAndTheImage)
{
	auto image = SampleElf::Build();
	// .text's name far past the table, .data's at the table's last byte
	// (its terminator), .bss's at the last name's start.
	PutWord(image, SectionField(SampleElf::TEXT, offsetof(ELFSECTIONHEADER, sh_name)), 0xFFFFFFF0);
	// The last name, ".shstrtab", starts at 34 and has nine characters, which puts its terminator
	// at 43 and the table's full size at 44.
	PutWord(image, SectionField(SampleElf::DATA, offsetof(ELFSECTIONHEADER, sh_name)), 43);
	PutWord(image, SectionField(SampleElf::BSS, offsetof(ELFSECTIONHEADER, sh_name)), 34);
	// The name table shortened by its terminator: ".shstrtab" runs to the
	// table's end.
	PutWord(image, SectionField(SampleElf::SHSTRTAB, offsetof(ELFSECTIONHEADER, sh_size)), 43);
	{
		CELF elf(image.data(), static_cast<uint32_t>(image.size()));
		CELFViewModel model(elf);
		// Added to the table's offset 0xD9, the name offset 0xFFFFFFF0 wraps to 0xC9 in 32 bits,
		// which is inside the image. The name offset therefore has to be held against the table's
		// size, not just the sum against the image.
		EXPECT_EQ(model.GetSectionTitle(SampleElf::TEXT), "Section 1");
		EXPECT_EQ(model.GetSectionTitle(SampleElf::DATA), "Section 2");
		EXPECT_EQ(model.GetSectionTitle(SampleElf::BSS), ".shstrtab");
		EXPECT_EQ(model.GetSectionTitle(SampleElf::SHSTRTAB), ".shstrtab");
	}
	// A table said to run past the end of the image is read up to the end.
	PutWord(image, SectionField(SampleElf::SHSTRTAB, offsetof(ELFSECTIONHEADER, sh_size)), 0x7FFFFFFF);
	{
		CELF elf(image.data(), static_cast<uint32_t>(image.size()));
		CELFViewModel model(elf);
		EXPECT_EQ(model.GetSectionTitle(SampleElf::SYMTAB), ".symtab");
		EXPECT_EQ(model.GetSectionTitle(SampleElf::TEXT), "Section 1");
	}
	// A table that starts past the end has no names at all.
	PutWord(image, SectionField(SampleElf::SHSTRTAB, offsetof(ELFSECTIONHEADER, sh_offset)), 0x10000);
	{
		CELF elf(image.data(), static_cast<uint32_t>(image.size()));
		CELFViewModel model(elf);
		EXPECT_EQ(model.GetSectionTitle(SampleElf::SYMTAB), "Section 4");
		EXPECT_FALSE(model.HasSymbolsItem());
	}
}

TEST(ELFViewModelTest, SymbolRowsInTableOrder)
{
	const auto image = SampleElf::Build();
	CELF elf(image.data(), static_cast<uint32_t>(image.size()));
	// The null entry at index 0 is kept, so row numbers equal symbol indexes.
	ExpectRows(CELFViewModel(elf).GetSymbolRows(),
	           {
	               {"", "0x00000000", "0x00000000", "STT_NOTYPE", "STB_LOCAL", "SHN_UNDEF"},
	               {"main", "0x00100000", "0x00000010", "STT_FUNC", "STB_GLOBAL", "1"},
	               {"buffer", "0x00100018", "0x00000040", "STT_OBJECT", "STB_WEAK", "3"},
	               {"", "0xFFFFFFF0", "0x00000000", "STT_FILE", "STB_LOCAL", "SHN_ABS"},
	           });
}

TEST(ELFViewModelTest, SymbolRowsOneAtATime)
{
	const auto image = SampleElf::Build();
	CELF elf(image.data(), static_cast<uint32_t>(image.size()));
	CELFViewModel model(elf);
	ASSERT_EQ(model.GetSymbolCount(), 4u);
	const auto row = model.GetSymbolRow(2);
	EXPECT_EQ(row.name, "buffer");
	EXPECT_EQ(row.address, "0x00100018");
	EXPECT_EQ(row.section, "3");
	// 4 is the first index past the four symbols. An index out of range gives a row of empty
	// texts, not an exception.
	for(uint32_t index : {4u, 5u, 0xFFFFFFFFu})
	{
		const auto none = model.GetSymbolRow(index);
		EXPECT_EQ(none.name, "");
		EXPECT_EQ(none.address, "");
		EXPECT_EQ(none.type, "");
		EXPECT_EQ(none.section, "");
	}
}

TEST(ELFViewModelTest, SymbolCountsAreCutToTheBytesPresent)
{
	struct
	{
		// Written to .symtab's sh_size. Whole entries of 16 bytes count, so 47 bytes give 2 rows
		// and 15 give none.
		uint32_t size;
		size_t rows;
	} cases[] = {
	    {0, 0},
	    {15, 0},
	    {16, 1},
	    {47, 2},
	    {64, 4},
	    // Past the end of the image: only the entries the file holds. The
	    // table starts at 0x8C; 0x220 - 0x8C = 404 bytes are left, 25 entries.
	    {0x100000, 25},
	    {0xFFFFFFFF, 25},
	};
	for(const auto& c : cases)
	{
		auto image = SampleElf::Build();
		ASSERT_EQ(image.size(), 0x220u);
		PutWord(image, SectionField(SampleElf::SYMTAB, offsetof(ELFSECTIONHEADER, sh_size)), c.size);
		CELF elf(image.data(), static_cast<uint32_t>(image.size()));
		EXPECT_EQ(CELFViewModel(elf).GetSymbolRows().size(), c.rows) << c.size;
		EXPECT_EQ(CELFViewModel(elf).GetSymbolCount(), c.rows) << c.size;
	}
}

TEST(ELFViewModelTest, SymbolNamesAreHeldToTheirStringTable)
{
	auto image = SampleElf::Build();
	// The string table cut to "\0main\0bu": "buffer" runs to its end.
	PutWord(image, SectionField(SampleElf::STRTAB, offsetof(ELFSECTIONHEADER, sh_size)), 8);
	{
		// "main" starts at 1 and stops at its terminator. "buffer" starts at 6, so a size of 8
		// leaves it bytes 6 and 7.
		CELF elf(image.data(), static_cast<uint32_t>(image.size()));
		auto rows = CELFViewModel(elf).GetSymbolRows();
		ASSERT_EQ(rows.size(), 4u);
		EXPECT_EQ(rows[1].name, "main");
		EXPECT_EQ(rows[2].name, "bu");
	}
	// Now it starts past the image.
	PutWord(image, SectionField(SampleElf::STRTAB, offsetof(ELFSECTIONHEADER, sh_offset)), 0xFFFFFF00);
	{
		CELF elf(image.data(), static_cast<uint32_t>(image.size()));
		auto rows = CELFViewModel(elf).GetSymbolRows();
		ASSERT_EQ(rows.size(), 4u);
		for(const auto& row : rows)
		{
			EXPECT_EQ(row.name, "");
		}
		// The other columns do not need the string table, so the rows stay and just lose their
		// names.
		EXPECT_EQ(rows[1].address, "0x00100000");
	}
}

TEST(ELFViewModelTest, SymbolTableWithoutItsStringsSection)
{
	struct
	{
		// 7 and 0xFFFFFFFF name no section, and the list is then empty. 0 does name one, so the
		// rows are listed even though that section is no string table.
		uint32_t link;
		bool rows;
	} cases[] = {{SampleElf::STRTAB, true}, {7, false}, {0xFFFFFFFF, false}, {0, true}};
	for(const auto& c : cases)
	{
		auto image = SampleElf::Build();
		PutWord(image, SectionField(SampleElf::SYMTAB, offsetof(ELFSECTIONHEADER, sh_link)), c.link);
		CELF elf(image.data(), static_cast<uint32_t>(image.size()));
		EXPECT_EQ(!CELFViewModel(elf).GetSymbolRows().empty(), c.rows) << c.link;
	}
}

TEST(ELFViewModelTest, SymbolsItemNeedsBothTables)
{
	auto builder = SampleElf::MakeBuilder();
	auto image = builder.Build();
	// Renaming ".strtab" to ".strtaX": the name lies at 27 + 6 in the table.
	const uint32_t nameTable = 0xD9;
	// Stops the test if the layout has moved. The name starts at 0xD9 + 26 = 0xF3, the eight
	// compared bytes include its terminator, and the patch below hits the final b at 0xF9.
	ASSERT_EQ(memcmp(&image[nameTable + 26], ".strtab", 8), 0);
	image[nameTable + 26 + 6] = 'X';
	CELF elf(image.data(), static_cast<uint32_t>(image.size()));
	CELFViewModel model(elf);
	// The item depends on finding both section names, while the rows reach their strings through
	// the index in sh_link, which the renaming leaves alone.
	EXPECT_FALSE(model.HasSymbolsItem());
	// The list itself follows .symtab's link.
	EXPECT_EQ(model.GetSymbolRows().size(), 4u);
}

TEST(ELFViewModelTest, SectionBytesAreCutToTheImage)
{
	struct
	{
		unsigned int section;
		// Offset and size are patched into the section's header. 0x210 + 0x100 would end at 0x310,
		// so the cut at 0x220 leaves 0x10 bytes. 0xFFFFFFFC + 8 wraps to 4 in 32 bits, so the
		// start must be tested by itself. A start right at 0x220 or a size of 0 gives a null
		// pointer, not an empty range inside the image.
		uint32_t offset;
		uint32_t size;
		bool present;
		uint32_t expectedOffset;
		uint32_t expectedSize;
	} cases[] = {
	    {SampleElf::TEXT, 0x74, 0x10, true, 0x74, 0x10},
	    {SampleElf::DATA, 0x84, 8, true, 0x84, 8},
	    // NOBITS shows nothing, whatever its header says.
	    {SampleElf::BSS, 0x8C, 0x40, false, 0, 0},
	    {SampleElf::TEXT, 0x210, 0x100, true, 0x210, 0x10},
	    {SampleElf::TEXT, 0x21F, 0xFFFFFFFF, true, 0x21F, 1},
	    {SampleElf::TEXT, 0x220, 4, false, 0, 0},
	    {SampleElf::TEXT, 0xFFFFFFFC, 8, false, 0, 0},
	    {SampleElf::TEXT, 0x74, 0, false, 0, 0},
	};
	for(const auto& c : cases)
	{
		auto image = SampleElf::Build();
		PutWord(image, SectionField(c.section, offsetof(ELFSECTIONHEADER, sh_offset)), c.offset);
		PutWord(image, SectionField(c.section, offsetof(ELFSECTIONHEADER, sh_size)), c.size);
		CELF elf(image.data(), static_cast<uint32_t>(image.size()));
		auto bytes = CELFViewModel(elf).GetSectionBytes(c.section);
		if(c.present)
		{
			EXPECT_EQ(bytes.data, image.data() + c.expectedOffset) << std::hex << c.offset;
			EXPECT_EQ(bytes.size, c.expectedSize) << std::hex << c.offset;
		}
		else
		{
			EXPECT_EQ(bytes.data, nullptr) << std::hex << c.offset;
			EXPECT_EQ(bytes.size, 0u) << std::hex << c.offset;
		}
	}
	auto image = SampleElf::Build();
	CELF elf(image.data(), static_cast<uint32_t>(image.size()));
	EXPECT_EQ(CELFViewModel(elf).GetSectionBytes(7).data, nullptr);
	// The code's first word, addiu v0, zero, 1.
	auto text = CELFViewModel(elf).GetSectionBytes(SampleElf::TEXT);
	ASSERT_EQ(text.size, 16u);
	// The instruction is the word 0x24020001, stored low byte first, so 0x01 comes first and 0x24
	// last.
	EXPECT_EQ(text.data[0], 0x01);
	EXPECT_EQ(text.data[3], 0x24);
}

TEST(ELFViewModelTest, TruncatedImagesNeverReadPastTheirEnd)
{
	const auto whole = SampleElf::Build();
	unsigned int parsed = 0;
	for(size_t length = 0; length <= whole.size(); length++)
	{
		// A copy of exactly that length, so that the sanitizer sees any read
		// beyond it.
		std::vector<uint8_t> image(whole.begin(), whole.begin() + length);
		try
		{
			// The length 0 is tried too, and for it the parser gets an explicit null pointer, as
			// an empty vector's data() need not be null.
			CELF elf(image.empty() ? nullptr : image.data(), static_cast<uint32_t>(image.size()));
			parsed++;
			ReadEverything(elf);
		}
		catch(const std::runtime_error&)
		{
		}
	}
	// Only the whole file keeps its section headers, which come last.
	EXPECT_EQ(parsed, 1u);

	// The headers kept whole, the contents cut: the tables then point past
	// the end.
	for(size_t length = 0x74; length < 0x108; length++)
	{
		std::vector<uint8_t> image(whole);
		// Removes what lies between the cut and the section headers. At length 0x74 that is 0x94
		// bytes, which shrinks the image from 0x220 to 0x18C, while the section headers keep their
		// old offsets.
		image.erase(image.begin() + length, image.begin() + 0x108);
		// Move the section headers down to the cut.
		PutWord(image, offsetof(ELFHEADER, e_shoff), static_cast<uint32_t>(length));
		// Both header tables are complete here, so the parse has to succeed; an exception would
		// fail the test.
		CELF elf(image.data(), static_cast<uint32_t>(image.size()));
		ReadEverything(elf);
	}
}

TEST(ELFViewModelTest, GarbageHeadersNeverReadPastTheImage)
{
	// The fixed seed gives the same sequence on each run, so a failing round can be repeated.
	std::mt19937 random(20);
	const auto whole = SampleElf::Build();
	for(int round = 0; round < 3000; round++)
	{
		std::vector<uint8_t> image(whole);
		// Scramble a few words of the section headers and the name table.
		const int changes = 1 + round % 8;
		for(int i = 0; i < changes; i++)
		{
			// 0x220 - 0xD9 - 4 leaves 323 start positions, the last at 0x21B, so a four byte write
			// stays in the image. Starting at 0xD9 spares the ELF header, and the parse below is
			// expected to succeed without a try.
			const uint32_t at = 0xD9 + random() % (image.size() - 0xD9 - 4);
			const uint32_t pick = random() % 4;
			// Mixes arbitrary words with values below 0x200, which as offsets fall inside the
			// image, and with the two extremes, which try overflow and empty tables.
			const uint32_t value = (pick == 0)   ? random()
			                       : (pick == 1) ? random() % 0x200
			                       : (pick == 2) ? 0xFFFFFFFF
			                                     : 0;
			PutWord(image, at, value);
		}
		CELF elf(image.data(), static_cast<uint32_t>(image.size()));
		ReadEverything(elf);
	}
	// Pure noise behind a valid identification.
	for(int round = 0; round < 2000; round++)
	{
		// At least 64 bytes, so the 52 byte ELF header and the patches to its fields fit.
		std::vector<uint8_t> image(64 + random() % 512);
		for(auto& byte : image)
		{
			byte = static_cast<uint8_t>(random());
		}
		memcpy(image.data(), whole.data(), 6);
		// Small counts, so that some tables fit.
		image[offsetof(ELFHEADER, e_phnum)] &= 3;
		// The counts are 16 bits wide, low byte first. Masking that byte and clearing the high one
		// leaves 0 to 3 program headers and, below, 0 to 7 section headers.
		image[offsetof(ELFHEADER, e_phnum) + 1] = 0;
		image[offsetof(ELFHEADER, e_shnum)] &= 7;
		image[offsetof(ELFHEADER, e_shnum) + 1] = 0;
		// The tables start inside the image but may still run past its end, as seven section
		// headers take 280 bytes. The parse may then throw, which this loop accepts.
		PutWord(image, offsetof(ELFHEADER, e_shoff), random() % image.size());
		PutWord(image, offsetof(ELFHEADER, e_phoff), random() % image.size());
		try
		{
			CELF elf(image.data(), static_cast<uint32_t>(image.size()));
			ReadEverything(elf);
		}
		catch(const std::runtime_error&)
		{
		}
	}
}
