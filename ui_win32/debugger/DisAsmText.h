#pragma once

#include <cstdint>
#include <string>

class CMIPSCpu;

// What a disassembly line writes after its operands, by precedence: the
// function named at the address, else the function a branch there goes to,
// else the comment at the address.
struct DISASM_ANNOTATION
{
	enum KIND
	{
		NONE,
		FUNCTION,      // "@" + name, navy
		BRANCH_TARGET, // "-> " + name, navy
		COMMENT,       // ";" + comment, green
	};

	KIND kind = NONE;
	// Narrow, as the tags hold it, with its prefix.
	std::string text;
};

DISASM_ANNOTATION ChooseDisAsmAnnotation(CMIPSCpu& context, uint32_t address, uint32_t word);

// The mnemonic and operands the context's instruction set gives the word at
// the address.
std::string FormatDisAsmMnemonic(CMIPSCpu& context, uint32_t address, uint32_t word);
std::string FormatDisAsmOperands(CMIPSCpu& context, uint32_t address, uint32_t word);

// One copied line: address, four spaces, word, four spaces, the mnemonic
// padded to 15 characters, the operands.
std::wstring FormatDisAsmCopyLine(CMIPSCpu& context, uint32_t address);

enum : uint32_t
{
	// A selection can span the whole address space; the clipboard gets at
	// most this many lines of it.
	DISASM_COPY_MAX_LINES = 0x10000,
};

// The lines from low to high (inclusive, in steps of 4, at most maxLines)
// joined by CR LF, none after the last. Counted in 64 bits, so a selection
// that ends at 0xFFFFFFFC stops.
std::wstring BuildDisAsmCopyText(CMIPSCpu& context, uint32_t low, uint32_t high,
                                 uint32_t maxLines = DISASM_COPY_MAX_LINES);
