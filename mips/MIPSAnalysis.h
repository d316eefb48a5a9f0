#pragma once

#include <cstdint>
#include <map>

class CMIPSCpu;

struct MIPSSUBROUTINE
{
	uint32_t start;
	uint32_t end;                    // inclusive
	uint32_t stackAllocationAddress; // the prologue's ADDIU SP, SP, -n
	uint32_t stackReleaseAddress;    // the epilogue's ADDIU SP, SP, n
	uint32_t stackSize;              // n
	uint32_t returnAddressOffset;    // offset of the SD RA, offset(SP) seen, 0 when none
};

// Finds the subroutines of a program by their stack-frame prologues and
// epilogues, for the disassembly's bounds and the call-stack walk.
class CMIPSAnalysis
{
public:
	explicit CMIPSAnalysis(CMIPSCpu* context);

	// Adds the subroutines found in [start, end) and prints their count.
	void Analyse(uint32_t start, uint32_t end);
	void InsertSubroutine(uint32_t start, uint32_t end, uint32_t stackAllocationAddress, uint32_t stackReleaseAddress,
	                      uint32_t stackSize, uint32_t returnAddressOffset);
	// The first subroutine entered under the address's 8 KB page that holds
	// the address, or null.
	const MIPSSUBROUTINE* FindSubroutine(uint32_t address) const;
	void Clear();

private:
	typedef std::multimap<uint32_t, MIPSSUBROUTINE> SubroutineMap;

	static uint32_t GetPage(uint32_t address);

	CMIPSCpu* m_context;
	SubroutineMap m_subroutines;
};
