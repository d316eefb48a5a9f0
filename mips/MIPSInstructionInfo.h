#pragma once

#include <cstdint>

class CMIPSCpu;
struct MIPSINSTRINFO;
struct MIPSINSTRSUBTABLE;

// Disassembly and branch queries are table-driven: each word selects an
// entry, whose callbacks format it or answer for it. Text callbacks write a
// terminated string of at most size bytes (nothing when size is 0).
typedef void (*MIPSINSTRMNEMONIC)(const MIPSINSTRINFO* info, CMIPSCpu* context, uint32_t word, char* text,
                                  unsigned int size);
typedef void (*MIPSINSTROPERANDS)(const MIPSINSTRINFO* info, CMIPSCpu* context, uint32_t address, uint32_t word,
                                  char* text, unsigned int size);
typedef bool (*MIPSINSTRISBRANCH)(const MIPSINSTRINFO* info, CMIPSCpu* context, uint32_t address, uint32_t word);
typedef uint32_t (*MIPSINSTRBRANCHTARGET)(const MIPSINSTRINFO* info, CMIPSCpu* context, uint32_t address,
                                          uint32_t word);

struct MIPSINSTRINFO
{
	const char* name;
	// The table that decodes the word further, for entries that lead to one.
	const MIPSINSTRSUBTABLE* subTable;
	// The coprocessor that answers, for the coprocessor forwarders.
	uint32_t coprocessor;
	MIPSINSTRMNEMONIC mnemonic;
	MIPSINSTROPERANDS operands;
	MIPSINSTRISBRANCH isBranch;
	MIPSINSTRBRANCHTARGET branchTarget;
};

struct MIPSINSTRSUBTABLE
{
	uint32_t shift;
	uint32_t mask;
	const MIPSINSTRINFO* entries;

	const MIPSINSTRINFO* GetEntry(uint32_t word) const
	{
		return &entries[(word >> shift) & mask];
	}
};

// Copies the entry's name.
void InstrInfoCopyMnemonic(const MIPSINSTRINFO* info, CMIPSCpu* context, uint32_t word, char* text, unsigned int size);

// Look the word up in the entry's sub-table and ask that entry; without a
// callback there the answers are "???", the empty text, false and 0.
void InstrInfoSubTableMnemonic(const MIPSINSTRINFO* info, CMIPSCpu* context, uint32_t word, char* text,
                               unsigned int size);
void InstrInfoSubTableOperands(const MIPSINSTRINFO* info, CMIPSCpu* context, uint32_t address, uint32_t word,
                               char* text, unsigned int size);
bool InstrInfoSubTableIsBranch(const MIPSINSTRINFO* info, CMIPSCpu* context, uint32_t address, uint32_t word);
uint32_t InstrInfoSubTableGetBranchTarget(const MIPSINSTRINFO* info, CMIPSCpu* context, uint32_t address,
                                          uint32_t word);

// The same lookups starting from a table descriptor (the main sets' entry
// points).
void InstrInfoTableMnemonic(const MIPSINSTRSUBTABLE* table, CMIPSCpu* context, uint32_t word, char* text,
                            unsigned int size);
void InstrInfoTableOperands(const MIPSINSTRSUBTABLE* table, CMIPSCpu* context, uint32_t address, uint32_t word,
                            char* text, unsigned int size);
bool InstrInfoTableIsBranch(const MIPSINSTRSUBTABLE* table, CMIPSCpu* context, uint32_t address, uint32_t word);
uint32_t InstrInfoTableGetBranchTarget(const MIPSINSTRSUBTABLE* table, CMIPSCpu* context, uint32_t address,
                                       uint32_t word);

// Ask the context's coprocessor of the entry's number; without one the
// answers are "???", the empty text, false and 0.
void InstrInfoCoprocessorMnemonic(const MIPSINSTRINFO* info, CMIPSCpu* context, uint32_t word, char* text,
                                  unsigned int size);
void InstrInfoCoprocessorOperands(const MIPSINSTRINFO* info, CMIPSCpu* context, uint32_t address, uint32_t word,
                                  char* text, unsigned int size);
bool InstrInfoCoprocessorIsBranch(const MIPSINSTRINFO* info, CMIPSCpu* context, uint32_t address, uint32_t word);
uint32_t InstrInfoCoprocessorGetBranchTarget(const MIPSINSTRINFO* info, CMIPSCpu* context, uint32_t address,
                                             uint32_t word);

bool InstrInfoIsBranch(const MIPSINSTRINFO* info, CMIPSCpu* context, uint32_t address, uint32_t word);

// Writes a terminated copy of source into text (at most size bytes).
void InstrInfoCopyText(const char* source, char* text, unsigned int size);

// Table entries as the instruction sets write them.
namespace MipsInstrInfo
{
	// An encoding that no instruction uses.
	constexpr MIPSINSTRINFO None()
	{
		return {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr};
	}

	constexpr MIPSINSTRINFO Instruction(const char* name, MIPSINSTROPERANDS operands = nullptr)
	{
		return {name, nullptr, 0, InstrInfoCopyMnemonic, operands, nullptr, nullptr};
	}

	constexpr MIPSINSTRINFO Branch(const char* name, MIPSINSTROPERANDS operands, MIPSINSTRBRANCHTARGET target)
	{
		return {name, nullptr, 0, InstrInfoCopyMnemonic, operands, InstrInfoIsBranch, target};
	}

	// An entry that decodes the word further; without a table here, the
	// table is filled in when the tables are copied.
	constexpr MIPSINSTRINFO SubTable(const char* name, const MIPSINSTRSUBTABLE* table = nullptr)
	{
		return {name,
		        table,
		        0,
		        InstrInfoSubTableMnemonic,
		        InstrInfoSubTableOperands,
		        InstrInfoSubTableIsBranch,
		        InstrInfoSubTableGetBranchTarget};
	}
}
