/*
 * Answers disassembly and branch queries by walking tables of instruction entries. A query indexes
 * a table with bits of the word and calls the selected entry's callback, which either answers
 * itself, descends into a further table through the sub-table forwarders, or asks a coprocessor
 * object of the context. Each step that finds no callback, table or coprocessor falls back to a
 * fixed answer, so callers need no error path.
 */
#include "mips/MIPSInstructionInfo.h"
#include <cstring>
#include "mips/MIPSCoprocessor.h"
#include "mips/MIPSCpu.h"

void InstrInfoCopyText(const char* source, char* text, unsigned int size)
{
	// Has to come before the length check, where size - 1 would wrap to a huge limit and let the
	// copy overrun.
	if(size == 0)
	{
		return;
	}
	size_t length = strlen(source);
	if(length > size - 1)
	{
		// Keeps room for the terminator: "ADDIU" with a size of 4 becomes "ADD".
		length = size - 1;
	}
	memcpy(text, source, length);
	text[length] = 0;
}

void InstrInfoCopyMnemonic(const MIPSINSTRINFO* info, CMIPSCpu*, uint32_t, char* text, unsigned int size)
{
	InstrInfoCopyText(info->name ? info->name : "???", text, size);
}

void InstrInfoTableMnemonic(const MIPSINSTRSUBTABLE* table, CMIPSCpu* context, uint32_t word, char* text,
                            unsigned int size)
{
	// GetEntry doesn't check the index, so the table needs mask + 1 entries. A mask of 0x3F needs
	// 64. The result is never null; an unused encoding shows up as an entry with null callbacks.
	const MIPSINSTRINFO* entry = table->GetEntry(word);
	if(entry->mnemonic == nullptr)
	{
		InstrInfoCopyText("???", text, size);
		return;
	}
	// The selected entry is passed on as info, so if it leads to another table, its own forwarder
	// repeats the lookup one level down with the same word.
	entry->mnemonic(entry, context, word, text, size);
}

void InstrInfoTableOperands(const MIPSINSTRSUBTABLE* table, CMIPSCpu* context, uint32_t address, uint32_t word,
                            char* text, unsigned int size)
{
	const MIPSINSTRINFO* entry = table->GetEntry(word);
	if(entry->operands == nullptr)
	{
		InstrInfoCopyText("", text, size);
		return;
	}
	entry->operands(entry, context, address, word, text, size);
}

bool InstrInfoTableIsBranch(const MIPSINSTRSUBTABLE* table, CMIPSCpu* context, uint32_t address, uint32_t word)
{
	const MIPSINSTRINFO* entry = table->GetEntry(word);
	return entry->isBranch ? entry->isBranch(entry, context, address, word) : false;
}

uint32_t InstrInfoTableGetBranchTarget(const MIPSINSTRSUBTABLE* table, CMIPSCpu* context, uint32_t address,
                                       uint32_t word)
{
	const MIPSINSTRINFO* entry = table->GetEntry(word);
	// 0 also stands for "no target", so only the IsBranch query tells it apart from a branch to
	// address 0.
	return entry->branchTarget ? entry->branchTarget(entry, context, address, word) : 0;
}

void InstrInfoSubTableMnemonic(const MIPSINSTRINFO* info, CMIPSCpu* context, uint32_t word, char* text,
                               unsigned int size)
{
	// An entry whose table hasn't been linked is answered like an unknown encoding.
	if(info->subTable == nullptr)
	{
		InstrInfoCopyText("???", text, size);
		return;
	}
	InstrInfoTableMnemonic(info->subTable, context, word, text, size);
}

void InstrInfoSubTableOperands(const MIPSINSTRINFO* info, CMIPSCpu* context, uint32_t address, uint32_t word,
                               char* text, unsigned int size)
{
	if(info->subTable == nullptr)
	{
		InstrInfoCopyText("", text, size);
		return;
	}
	InstrInfoTableOperands(info->subTable, context, address, word, text, size);
}

bool InstrInfoSubTableIsBranch(const MIPSINSTRINFO* info, CMIPSCpu* context, uint32_t address, uint32_t word)
{
	return info->subTable ? InstrInfoTableIsBranch(info->subTable, context, address, word) : false;
}

uint32_t InstrInfoSubTableGetBranchTarget(const MIPSINSTRINFO* info, CMIPSCpu* context, uint32_t address, uint32_t word)
{
	return info->subTable ? InstrInfoTableGetBranchTarget(info->subTable, context, address, word) : 0;
}

namespace
{
	// Null means no answer is possible: no context was given, the number is out of range, or the
	// slot itself is null. CMIPSTableCoprocessor queries its tables with a null context, so a
	// coprocessor entry reached from there gets the fallback answers.
	CMIPSCoprocessor* GetCoprocessor(const MIPSINSTRINFO* info, CMIPSCpu* context)
	{
		if(context == nullptr || info->coprocessor >= CMIPSCpu::COPROCESSOR_COUNT)
		{
			return nullptr;
		}
		return context->coprocessors[info->coprocessor];
	}
}

void InstrInfoCoprocessorMnemonic(const MIPSINSTRINFO* info, CMIPSCpu* context, uint32_t word, char* text,
                                  unsigned int size)
{
	CMIPSCoprocessor* coprocessor = GetCoprocessor(info, context);
	if(coprocessor == nullptr)
	{
		InstrInfoCopyText("???", text, size);
		return;
	}
	// Coprocessors write into buffers of their own fixed size.
	char buffer[CMIPSCoprocessor::TEXT_SIZE] = {};
	coprocessor->FormatMnemonic(word, buffer);
	// Guarantees an end for the strlen in InstrInfoCopyText, even if the coprocessor filled the
	// whole buffer.
	buffer[sizeof(buffer) - 1] = 0;
	InstrInfoCopyText(buffer, text, size);
}

void InstrInfoCoprocessorOperands(const MIPSINSTRINFO* info, CMIPSCpu* context, uint32_t address, uint32_t word,
                                  char* text, unsigned int size)
{
	CMIPSCoprocessor* coprocessor = GetCoprocessor(info, context);
	if(coprocessor == nullptr)
	{
		InstrInfoCopyText("", text, size);
		return;
	}
	char buffer[CMIPSCoprocessor::TEXT_SIZE] = {};
	coprocessor->FormatOperands(address, word, buffer);
	buffer[sizeof(buffer) - 1] = 0;
	InstrInfoCopyText(buffer, text, size);
}

bool InstrInfoCoprocessorIsBranch(const MIPSINSTRINFO* info, CMIPSCpu* context, uint32_t, uint32_t word)
{
	CMIPSCoprocessor* coprocessor = GetCoprocessor(info, context);
	return coprocessor ? coprocessor->IsBranch(word) : false;
}

uint32_t InstrInfoCoprocessorGetBranchTarget(const MIPSINSTRINFO* info, CMIPSCpu* context, uint32_t address,
                                             uint32_t word)
{
	CMIPSCoprocessor* coprocessor = GetCoprocessor(info, context);
	return coprocessor ? coprocessor->GetBranchTarget(address, word) : 0;
}

// Serves entries that are branches whatever the rest of the word holds, so no argument is looked
// at.
bool InstrInfoIsBranch(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t)
{
	return true;
}
