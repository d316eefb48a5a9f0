#pragma once

#include <cstdint>
#include <vector>

class CMemoryMap;

enum : uint32_t
{
	// Callers are looked for in the EE RAM's 32 MB whatever the processor.
	DISASM_CALLERS_SCAN_END = 0x2000000,
};

// The addresses in [0, 32 MB) of J and JAL words (top six bits 2 or 3)
// whose target field x 4 is the given address, read through the
// instruction map.
std::vector<uint32_t> FindDisAsmCallers(CMemoryMap& memoryMap, uint32_t target);
