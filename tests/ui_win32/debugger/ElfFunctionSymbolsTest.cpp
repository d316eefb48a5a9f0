#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "SymbolElf.h"
#include "framework/ELF.h"
#include "ui_win32/debugger/ElfFunctionSymbols.h"

namespace
{
	// st_info: binding in the high four bits, type in the low four; only
	// type 2 (STT_FUNC) counts, whatever the binding.
	const std::vector<CSymbolElf::SYMBOL> g_symbols = {
	    {"alpha", 0x00100000, 0x02}, // local function
	    {"table", 0x00100100, 0x01}, // object
	    {"beta", 0x00100010, 0x12},  // global function
	    {"text", 0x00100000, 0x03},  // section
	    {"gamma", 0x00100010, 0x22}, // weak function, same address as beta
	    {"", 0x00100030, 0x00},      // no type
	    {"delta", 0x00100020, 0x12},
	};

	typedef std::vector<std::pair<uint32_t, std::string>> PairList;

	PairList ToPairs(const CElfFunctionSymbols::SymbolList& symbols)
	{
		PairList pairs;
		for(const auto& symbol : symbols)
		{
			pairs.emplace_back(symbol.address, symbol.name);
		}
		return pairs;
	}

	const PairList ALL_FUNCTIONS = {
	    {0x00100000, "alpha"}, {0x00100010, "beta"}, {0x00100010, "gamma"}, {0x00100020, "delta"}};

	struct BOUNDS_CASE
	{
		const char* name;
		std::function<void(CSymbolElf&)> damage;
		PairList expected;
	};

	// Every entry is 16 bytes; the symbol table (8 entries, 128 bytes) is the
	// last thing in the file.
	const BOUNDS_CASE g_boundsCases[] = {
	    {"Intact", [](CSymbolElf&) {}, ALL_FUNCTIONS},
	    // A size far past the end: only the entries present are read.
	    {"SymbolTableSizeBeyondTheFile",
	     [](CSymbolElf& elf) { elf.SetSectionField(CSymbolElf::SECTION_SYMTAB, CSymbolElf::SH_SIZE, 0x7FFFFFF0); },
	     ALL_FUNCTIONS},
	    // The file cut inside the last entry: that entry is dropped.
	    {"FileCutInsideTheLastEntry",
	     [](CSymbolElf& elf) { elf.GetImage().resize(elf.GetImage().size() - 4); },
	     {{0x00100000, "alpha"}, {0x00100010, "beta"}, {0x00100010, "gamma"}}},
	    // A size that isn't a multiple of 16 counts whole entries.
	    {"PartialEntryInTheSize",
	     [](CSymbolElf& elf) { elf.SetSectionField(CSymbolElf::SECTION_SYMTAB, CSymbolElf::SH_SIZE, 16 * 6 + 15); },
	     {{0x00100000, "alpha"}, {0x00100010, "beta"}, {0x00100010, "gamma"}}},
	    {"SymbolTableOffsetBeyondTheFile",
	     [](CSymbolElf& elf) { elf.SetSectionField(CSymbolElf::SECTION_SYMTAB, CSymbolElf::SH_OFFSET, 0xFFFFFFF0); },
	     {}},
	    // Names that lie outside the string table read as empty.
	    {"StringTableOffsetBeyondTheFile",
	     [](CSymbolElf& elf) { elf.SetSectionField(CSymbolElf::SECTION_STRTAB, CSymbolElf::SH_OFFSET, 0x80000000); },
	     {{0x00100000, ""}, {0x00100010, ""}, {0x00100010, ""}, {0x00100020, ""}}},
	    // The string table is "\0alpha\0table\0beta\0text\0gamma\0\0delta\0" (36
	    // bytes): cut to 18 bytes it ends in "beta"'s terminator, so gamma (at
	    // 23) and delta (30) lie outside; cut to 33, delta reads "del".
	    {"StringTableCutBeforeLaterNames",
	     [](CSymbolElf& elf) { elf.SetSectionField(CSymbolElf::SECTION_STRTAB, CSymbolElf::SH_SIZE, 18); },
	     {{0x00100000, "alpha"}, {0x00100010, "beta"}, {0x00100010, ""}, {0x00100020, ""}}},
	    {"StringTableCutInsideAName",
	     [](CSymbolElf& elf) { elf.SetSectionField(CSymbolElf::SECTION_STRTAB, CSymbolElf::SH_SIZE, 33); },
	     {{0x00100000, "alpha"}, {0x00100010, "beta"}, {0x00100010, "gamma"}, {0x00100020, "del"}}},
	};

	class ElfFunctionSymbolsBoundsTest : public testing::TestWithParam<BOUNDS_CASE>
	{
	};
}

TEST(ElfFunctionSymbolsTest, StringTableAsCounted)
{
	CSymbolElf elf(g_symbols);
	EXPECT_EQ(36u, elf.GetSectionField(CSymbolElf::SECTION_STRTAB, CSymbolElf::SH_SIZE));
	EXPECT_EQ(128u, elf.GetSectionField(CSymbolElf::SECTION_SYMTAB, CSymbolElf::SH_SIZE));
	EXPECT_EQ(elf.GetImage().size(), elf.GetSectionField(CSymbolElf::SECTION_SYMTAB, CSymbolElf::SH_OFFSET) + 128);
}

TEST_P(ElfFunctionSymbolsBoundsTest, Read)
{
	CSymbolElf elf(g_symbols);
	GetParam().damage(elf);
	// An exact copy on the heap, so that a read past the image's end lands
	// outside the block (and is caught under AddressSanitizer).
	const auto& image = elf.GetImage();
	std::unique_ptr<uint8_t[]> exact(new uint8_t[image.size()]);
	std::memcpy(exact.get(), image.data(), image.size());
	CELF reader(exact.get(), static_cast<uint32_t>(image.size()));
	const auto symbols = CElfFunctionSymbols::Read(reader);
	ASSERT_TRUE(symbols.has_value());
	EXPECT_EQ(GetParam().expected, ToPairs(*symbols));
}

INSTANTIATE_TEST_SUITE_P(Cases, ElfFunctionSymbolsBoundsTest, testing::ValuesIn(g_boundsCases),
                         [](const testing::TestParamInfo<BOUNDS_CASE>& info) { return info.param.name; });

TEST(ElfFunctionSymbolsTest, NoSymbolTable)
{
	CSymbolElf elf(g_symbols, false);
	CELF reader(elf.GetImage().data(), static_cast<uint32_t>(elf.GetImage().size()));
	EXPECT_FALSE(CElfFunctionSymbols::Read(reader).has_value());
}

TEST(ElfFunctionSymbolsTest, StringTableLinkOutsideTheSections)
{
	for(uint32_t link : {4u, 0xFFFFu, 0xFFFFFFFFu})
	{
		CSymbolElf elf(g_symbols);
		elf.SetSectionField(CSymbolElf::SECTION_SYMTAB, CSymbolElf::SH_LINK, link);
		CELF reader(elf.GetImage().data(), static_cast<uint32_t>(elf.GetImage().size()));
		EXPECT_FALSE(CElfFunctionSymbols::Read(reader).has_value()) << link;
	}
}
