/*
 * Turns instruction words of a CMIPSCpu context into text: the annotation after the operands, the
 * mnemonic, the operands, and whole lines for copying. BuildDisAsmCopyText walks a range of
 * addresses and has FormatDisAsmCopyLine fetch each word and join the results of the two
 * formatters. Nothing is kept between calls; names, comments, memory and the instruction set are
 * reached through the context.
 */
#include "ui_win32/debugger/DisAsmText.h"
#include <cstdio>
#include "framework/StringConversion.h"
#include "mips/MIPSArchitecture.h"
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"

namespace
{
	enum
	{
		FORMAT_BUFFER_SIZE = 256,
		MNEMONIC_WIDTH = 15,
	};
}

// A branch whose target has no name still falls through to the comment. With no match the result
// keeps kind NONE and an empty text.
DISASM_ANNOTATION ChooseDisAsmAnnotation(CMIPSCpu& context, uint32_t address, uint32_t word)
{
	DISASM_ANNOTATION annotation;
	if(const char* name = context.functions.Find(address))
	{
		annotation.kind = DISASM_ANNOTATION::FUNCTION;
		annotation.text = std::string("@") + name;
		return annotation;
	}
	if(context.instructionSet && context.instructionSet->IsBranch(&context, address, word))
	{
		const uint32_t target = context.instructionSet->GetBranchTarget(&context, address, word);
		if(const char* name = context.functions.Find(target))
		{
			annotation.kind = DISASM_ANNOTATION::BRANCH_TARGET;
			annotation.text = std::string("-> ") + name;
			return annotation;
		}
	}
	if(const char* comment = context.comments.Find(address))
	{
		annotation.kind = DISASM_ANNOTATION::COMMENT;
		annotation.text = std::string(";") + comment;
	}
	return annotation;
}

std::string FormatDisAsmMnemonic(CMIPSCpu& context, uint32_t address, uint32_t word)
{
	// Zero-filled, so a context without an instruction set gives an empty string.
	char text[FORMAT_BUFFER_SIZE] = {};
	if(context.instructionSet)
	{
		context.instructionSet->FormatMnemonic(&context, address, word, text, FORMAT_BUFFER_SIZE);
	}
	return text;
}

std::string FormatDisAsmOperands(CMIPSCpu& context, uint32_t address, uint32_t word)
{
	char text[FORMAT_BUFFER_SIZE] = {};
	if(context.instructionSet)
	{
		context.instructionSet->FormatOperands(&context, address, word, text, FORMAT_BUFFER_SIZE);
	}
	return text;
}

std::wstring FormatDisAsmCopyLine(CMIPSCpu& context, uint32_t address)
{
	const uint32_t word = context.memoryMap ? context.memoryMap->GetInstruction(address) : 0xCCCCCCCC;
	char prefix[32] = {};
	// 8 + 4 + 8 + 4 characters and the terminator take 25 of the 32 bytes.
	snprintf(prefix, sizeof(prefix), "%08X    %08X    ", address, word);
	std::string line = prefix;
	std::string mnemonic = FormatDisAsmMnemonic(context, address, word);
	// Tested first because resize would cut a longer mnemonic to 15 characters.
	if(mnemonic.size() < MNEMONIC_WIDTH)
	{
		mnemonic.resize(MNEMONIC_WIDTH, ' ');
	}
	line += mnemonic;
	line += FormatDisAsmOperands(context, address, word);
	return Framework::MultiByteToWide(line);
}

std::wstring BuildDisAsmCopyText(CMIPSCpu& context, uint32_t low, uint32_t high, uint32_t maxLines)
{
	std::wstring text;
	if(high < low)
	{
		return text;
	}
	// In 64 bits: from 0 to 0xFFFFFFFC is 2^30 lines, and a 32-bit address
	// counter would wrap before passing high.
	uint64_t count = (static_cast<uint64_t>(high) - low) / 4 + 1;
	if(count > maxLines)
	{
		count = maxLines;
	}
	for(uint64_t i = 0; i < count; i++)
	{
		if(i != 0)
		{
			text += L"\r\n";
		}
		// The offset never exceeds high - low, so the sum can't wrap. Low 0x1000 and high 0x100A
		// give 10 / 4 + 1 = 3 lines, at 0x1000, 0x1004 and 0x1008.
		text += FormatDisAsmCopyLine(context, low + static_cast<uint32_t>(4 * i));
	}
	return text;
}
