#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include "framework/ELF.h"

// One labelled row of an ELF viewer page.
struct ELFFIELD
{
	std::string label;
	std::string text;
};

// The texts the ELF viewer shows for the header, program and section
// header fields and the symbol table columns. Kept apart from the windows
// so they can be checked without a display.
class CELFFieldText
{
public:
	static std::string GetTypeText(uint16_t type);
	static std::string GetMachineText(uint16_t machine);
	static std::string GetVersionText(uint32_t version);
	static std::string GetProgramTypeText(uint32_t type);
	static std::string GetSectionTypeText(uint32_t type);
	static std::string GetSectionFlagsText(uint32_t flags);
	// From a symbol's info byte: the low four bits, and the high four.
	static std::string GetSymbolTypeText(uint8_t info);
	static std::string GetSymbolBindingText(uint8_t info);
	static std::string GetSymbolSectionText(uint16_t sectionIndex);

	// The rows of the header, program and section pages, in page order.
	static std::vector<ELFFIELD> GetHeaderFields(const ELFHEADER& header);
	static std::vector<ELFFIELD> GetProgramFields(const ELFPROGRAMHEADER& program);
	static std::vector<ELFFIELD> GetSectionFields(const ELFSECTIONHEADER& section);

	// Texts from the file (names) are bytes; the windows show them as
	// Latin-1.
	static std::wstring Widen(const std::string& text);
};
