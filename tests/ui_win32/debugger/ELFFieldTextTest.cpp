/*
 * Checks the text that CELFFieldText makes from raw ELF numbers, first value by value and then as
 * whole pages of label and text rows. The value checks run from one table, whose entries pair a
 * small adaptor function with an input and the expected string. The page checks build the sample
 * image, parse it with CELF and hand its header, a program header or a section header to the
 * matching getter. Odd values are set in copies of the parsed headers, so the image bytes stay as
 * built.
 */
#include <gtest/gtest.h>
#include "SampleElf.h"
#include "ui_win32/debugger/ELFFieldText.h"

namespace
{
	// One row of the value table. The getters are called with 8, 16 or 32 bit arguments, so a
	// single function pointer type needs the adaptors below, which take a uint32_t and narrow it.
	struct TEXTCASE
	{
		std::string (*format)(uint32_t);
		uint32_t value;
		const char* text;
	};

	std::string Type(uint32_t value)
	{
		// The cast keeps the low 16 bits. The largest type in the table, 0xFF00, fits and comes
		// through as 65280.
		return CELFFieldText::GetTypeText(static_cast<uint16_t>(value));
	}
	std::string Machine(uint32_t value)
	{
		return CELFFieldText::GetMachineText(static_cast<uint16_t>(value));
	}
	std::string Version(uint32_t value)
	{
		return CELFFieldText::GetVersionText(value);
	}
	std::string ProgramType(uint32_t value)
	{
		return CELFFieldText::GetProgramTypeText(value);
	}
	std::string SectionType(uint32_t value)
	{
		return CELFFieldText::GetSectionTypeText(value);
	}
	std::string SectionFlags(uint32_t value)
	{
		return CELFFieldText::GetSectionFlagsText(value);
	}
	std::string SymbolType(uint32_t value)
	{
		// The getter is handed the whole info byte and reads the type from its low four bits: 0x23
		// gives 3, STT_SECTION, and the 2 above it has no effect.
		return CELFFieldText::GetSymbolTypeText(static_cast<uint8_t>(value));
	}
	std::string SymbolBinding(uint32_t value)
	{
		// Takes the same byte as SymbolType but reads the high four bits: 0x12 gives 1,
		// STB_GLOBAL, and 0xF2 gives 15, shown as a bare number.
		return CELFFieldText::GetSymbolBindingText(static_cast<uint8_t>(value));
	}
	std::string SymbolSection(uint32_t value)
	{
		return CELFFieldText::GetSymbolSectionText(static_cast<uint16_t>(value));
	}

	void ExpectFields(const std::vector<ELFFIELD>& fields,
	                  const std::vector<std::pair<const char*, const char*>>& expected)
	{
		// On a mismatch this returns from the helper, so the loop cannot index past the shorter
		// list. The calling test still carries on.
		ASSERT_EQ(fields.size(), expected.size());
		for(size_t i = 0; i < fields.size(); i++)
		{
			EXPECT_EQ(fields[i].label, expected[i].first) << "row " << i;
			EXPECT_EQ(fields[i].text, expected[i].second) << "row " << i;
		}
	}
}

TEST(ELFFieldTextTest, NamesNumbersAndUnknownValues)
{
	// The fallback differs by field: type, machine and version show an unnamed value in decimal,
	// program and section types show eight hex digits, and the symbol fields show the bare number
	// without "Unknown". Holes inside a range are covered too, such as machine 6 between 5 and 7.
	// Section flags start with the hex word, then name the set bits from the lowest up: 5 is 1 +
	// 4, so SHF_WRITE and SHF_EXECINSTR. With no named bit set, the brackets are left out.
	const TEXTCASE cases[] = {
	    {Type, 0, "ET_NONE"},
	    {Type, 1, "ET_REL"},
	    {Type, 2, "ET_EXEC"},
	    {Type, 3, "ET_DYN"},
	    {Type, 4, "ET_CORE"},
	    {Type, 5, "Unknown (5)"},
	    {Type, 0xFF00, "Unknown (65280)"},
	    {Machine, 0, "EM_NONE"},
	    {Machine, 1, "EM_M32"},
	    {Machine, 2, "EM_SPARC"},
	    {Machine, 3, "EM_386"},
	    {Machine, 4, "EM_68K"},
	    {Machine, 5, "EM_88K"},
	    {Machine, 6, "Unknown (6)"},
	    {Machine, 7, "EM_860"},
	    {Machine, 8, "EM_MIPS"},
	    {Machine, 9, "Unknown (9)"},
	    {Version, 0, "EV_NONE"},
	    {Version, 1, "EV_CURRENT"},
	    {Version, 2, "Unknown (2)"},
	    // "%i" of the whole word.
	    {Version, 0xFFFFFFFF, "Unknown (-1)"},
	    {ProgramType, 0, "PT_NULL"},
	    {ProgramType, 1, "PT_LOAD"},
	    {ProgramType, 2, "PT_DYNAMIC"},
	    {ProgramType, 3, "PT_INTERP"},
	    {ProgramType, 4, "PT_NOTE"},
	    {ProgramType, 5, "PT_SHLIB"},
	    {ProgramType, 6, "PT_PHDR"},
	    {ProgramType, 7, "Unknown (0x00000007)"},
	    {ProgramType, 0x70000000, "Unknown (0x70000000)"},
	    {SectionType, 0, "SHT_NULL"},
	    {SectionType, 1, "SHT_PROGBITS"},
	    {SectionType, 2, "SHT_SYMTAB"},
	    {SectionType, 3, "SHT_STRTAB"},
	    {SectionType, 4, "Unknown (0x00000004)"},
	    {SectionType, 7, "Unknown (0x00000007)"},
	    {SectionType, 8, "SHT_NOBITS"},
	    {SectionType, 9, "SHT_REL"},
	    {SectionType, 10, "Unknown (0x0000000A)"},
	    {SectionType, 0x70000000, "Unknown (0x70000000)"},
	    {SectionFlags, 0, "0x00000000"},
	    {SectionFlags, 1, "0x00000001 (SHF_WRITE)"},
	    {SectionFlags, 2, "0x00000002 (SHF_ALLOC)"},
	    {SectionFlags, 3, "0x00000003 (SHF_WRITE | SHF_ALLOC)"},
	    {SectionFlags, 4, "0x00000004 (SHF_EXECINSTR)"},
	    {SectionFlags, 5, "0x00000005 (SHF_WRITE | SHF_EXECINSTR)"},
	    {SectionFlags, 6, "0x00000006 (SHF_ALLOC | SHF_EXECINSTR)"},
	    {SectionFlags, 7, "0x00000007 (SHF_WRITE | SHF_ALLOC | SHF_EXECINSTR)"},
	    // Only the low three bits have names.
	    {SectionFlags, 0x10, "0x00000010"},
	    {SectionFlags, 0xF0000002, "0xF0000002 (SHF_ALLOC)"},
	    {SymbolType, 0x00, "STT_NOTYPE"},
	    {SymbolType, 0x11, "STT_OBJECT"},
	    {SymbolType, 0x12, "STT_FUNC"},
	    {SymbolType, 0x23, "STT_SECTION"},
	    {SymbolType, 0x04, "STT_FILE"},
	    {SymbolType, 0x05, "5"},
	    {SymbolType, 0x1F, "15"},
	    {SymbolBinding, 0x02, "STB_LOCAL"},
	    {SymbolBinding, 0x12, "STB_GLOBAL"},
	    {SymbolBinding, 0x21, "STB_WEAK"},
	    {SymbolBinding, 0x30, "3"},
	    {SymbolBinding, 0xF2, "15"},
	    {SymbolSection, 0, "SHN_UNDEF"},
	    {SymbolSection, 1, "1"},
	    {SymbolSection, 0xFFF1, "SHN_ABS"},
	    {SymbolSection, 0xFFF2, "65522"},
	    {SymbolSection, 0xFFFF, "65535"},
	};
	for(const auto& c : cases)
	{
		EXPECT_EQ(c.format(c.value), c.text) << "value 0x" << std::hex << c.value;
	}
}

TEST(ELFFieldTextTest, HeaderPageRows)
{
	const auto image = SampleElf::Build();
	// The offsets expected below depend on the sample's layout, so a changed size stops the test
	// here. Two program headers of 0x20 bytes from 0x34 end at 0x74, and seven section headers of
	// 0x28 bytes from 0x108 end at 0x220.
	ASSERT_EQ(image.size(), SampleElf::IMAGE_SIZE);
	CELF elf(image.data(), static_cast<uint32_t>(image.size()));
	ExpectFields(CELFFieldText::GetHeaderFields(elf.GetHeader()), {
	                                                                  {"Type:", "ET_EXEC"},
	                                                                  {"Machine:", "EM_MIPS"},
	                                                                  {"Version:", "EV_CURRENT"},
	                                                                  {"Entry Point:", "0x00100008"},
	                                                                  {"Flags:", "0x20924001"},
	                                                                  {"Header Size:", "0x00000034"},
	                                                                  {"Program Header Table Offset:", "0x00000034"},
	                                                                  {"Program Header Size:", "0x00000020"},
	                                                                  {"Program Header Count:", "2"},
	                                                                  {"Section Header Table Offset:", "0x00000108"},
	                                                                  {"Section Header Size:", "0x00000028"},
	                                                                  {"Section Header Count:", "7"},
	                                                                  {"Section Header String Table Index:", "6"},
	                                                              });

	// A copy, so the parsed header keeps its values. The 16 bit fields must print unsigned: 0xFE00
	// is 65024 and 0xFFFF is 65535, where sign extension would give -512 and -1.
	ELFHEADER odd = elf.GetHeader();
	odd.e_type = 0xFE00;
	odd.e_machine = 6;
	odd.e_version = 2;
	odd.e_shstrndx = 0xFFFF;
	const auto fields = CELFFieldText::GetHeaderFields(odd);
	// Rows are picked by position, so these indexes depend on the order listed above; 12 is the
	// last of the 13 rows.
	EXPECT_EQ(fields[0].text, "Unknown (65024)");
	EXPECT_EQ(fields[1].text, "Unknown (6)");
	EXPECT_EQ(fields[2].text, "Unknown (2)");
	EXPECT_EQ(fields[12].text, "65535");
}

TEST(ELFFieldTextTest, ProgramPageRows)
{
	const auto image = SampleElf::Build();
	CELF elf(image.data(), static_cast<uint32_t>(image.size()));
	// The file size 0x18 is .text's 0x10 plus .data's 8, and the memory size 0x58 adds the 0x40
	// bytes of .bss. Segment flags are shown as plain hex, without the names that section flags
	// get.
	ExpectFields(CELFFieldText::GetProgramFields(*elf.GetProgram(0)), {
	                                                                      {"Type:", "PT_LOAD"},
	                                                                      {"Offset:", "0x00000074"},
	                                                                      {"Virtual Address:", "0x00100000"},
	                                                                      {"Physical Address:", "0x00100000"},
	                                                                      {"File Size:", "0x00000018"},
	                                                                      {"Memory Size:", "0x00000058"},
	                                                                      {"Flags:", "0x00000007"},
	                                                                      {"Alignment:", "0x00000010"},
	                                                                  });
	EXPECT_EQ(CELFFieldText::GetProgramFields(*elf.GetProgram(1))[0].text, "Unknown (0x70000000)");
}

TEST(ELFFieldTextTest, SectionPageRows)
{
	const auto image = SampleElf::Build();
	CELF elf(image.data(), static_cast<uint32_t>(image.size()));
	ExpectFields(CELFFieldText::GetSectionFields(*elf.GetSection(SampleElf::TEXT)),
	             {
	                 {"Type:", "SHT_PROGBITS"},
	                 {"Flags:", "0x00000006 (SHF_ALLOC | SHF_EXECINSTR)"},
	                 {"Address:", "0x00100000"},
	                 {"File Offset:", "0x00000074"},
	                 {"Size:", "0x00000010"},
	                 {"Section Link:", "0"},
	                 {"Info:", "0"},
	                 {"Alignment:", "0x00000008"},
	                 {"Entry Size:", "0x00000000"},
	             });
	// Link and info are shown in decimal. Link 5 is the index of .strtab, and size 0x40 over entry
	// size 0x10 makes four symbols.
	ExpectFields(CELFFieldText::GetSectionFields(*elf.GetSection(SampleElf::SYMTAB)),
	             {
	                 {"Type:", "SHT_SYMTAB"},
	                 {"Flags:", "0x00000000"},
	                 {"Address:", "0x00000000"},
	                 {"File Offset:", "0x0000008C"},
	                 {"Size:", "0x00000040"},
	                 {"Section Link:", "5"},
	                 {"Info:", "1"},
	                 {"Alignment:", "0x00000004"},
	                 {"Entry Size:", "0x00000010"},
	             });
	ELFSECTIONHEADER odd = *elf.GetSection(SampleElf::BSS);
	odd.sh_link = 0xFFFFFFFF;
	odd.sh_info = 0x80000000;
	const auto fields = CELFFieldText::GetSectionFields(odd);
	EXPECT_EQ(fields[0].text, "SHT_NOBITS");
	EXPECT_EQ(fields[1].text, "0x00000003 (SHF_WRITE | SHF_ALLOC)");
	EXPECT_EQ(fields[3].text, "0x0000008C");
	EXPECT_EQ(fields[4].text, "0x00000040");
	// "%i" of the words.
	EXPECT_EQ(fields[5].text, "-1");
	EXPECT_EQ(fields[6].text, "-2147483648");
}

TEST(ELFFieldTextTest, FileTextsWidenByteForByte)
{
	EXPECT_EQ(CELFFieldText::Widen(".text"), L".text");
	// Each byte becomes the character of the same number, so 0xE9 turns into U+00E9. Converting a
	// signed char directly would extend the sign and give another character. The escape \xE9 ends
	// at the t, which is no hex digit.
	EXPECT_EQ(CELFFieldText::Widen("\xE9t\xFF"), std::wstring(L"\u00E9t\u00FF"));
}
