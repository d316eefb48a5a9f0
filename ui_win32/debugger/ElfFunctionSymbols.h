#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CELF;

// The function symbols (STT_FUNC) of an executable's ".symtab", in table
// order, for "Load ELF symbols". Every read stays inside the image: entry
// counts are cut to the bytes present and a name that lies outside the
// string table reads as empty.
class CElfFunctionSymbols
{
public:
	struct SYMBOL
	{
		uint32_t address;
		std::string name;
	};
	typedef std::vector<SYMBOL> SymbolList;

	// No value when there is no ".symtab" or its string-table link is not
	// a section of the file.
	static std::optional<SymbolList> Read(const CELF& elf);
};
