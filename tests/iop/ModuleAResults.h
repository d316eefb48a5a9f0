#pragma once

#include <cstdint>
#include <map>
#include <vector>
#include "tests/iop/ModuleImageWriter.h"

// The words module A (programs/modules/ModuleA.c) leaves in its results
// block at a base, by index, whatever it was started with: worked out from
// its source and the link map, each address being the base plus the
// symbol's offset in the linked image. Index 6 is the high half of
// shared_target alone, as two HI16s before one LO16 make it.
inline std::map<unsigned int, uint32_t> ExpectedResultsOfModuleA(const std::vector<uint8_t>& image, uint32_t base)
{
	auto address = [&](const char* name) { return base + CModuleImageWriter::FindSymbol(image, name); };
	uint32_t table = address("table");
	uint32_t target = address("shared_target");
	return {
	    {0, table},
	    {1, 0x22U + 0x44U},
	    {2, table + 8},
	    {3, address("twice")},
	    {4, 42U},
	    {5, target},
	    {6, ((target + 0x8000) >> 16) << 16},
	    {11, 0U},
	    {12, 0x600DU},
	    {15, 1U},
	};
}
