#pragma once

#include <cstdint>

class CMIPSCpu;

// Quadword loads and stores of the micro-mode instructions, called from
// generated code (cdecl); failures go back to the block runner. The
// components of the dest mask (8 x, 4 y, 2 z, 1 w) move between VF[vf] and
// the four words at the address. VF0 is never written.

// Without a memory region at the address (none, or a handler), all four
// words of the VF become 0xCCCCCCCC.
void VuMemory_LoadQuad(uint32_t address, CMIPSCpu* context, uint32_t vf, uint32_t dest);
// Without a memory region at the address nothing is written.
void VuMemory_StoreQuad(uint32_t address, CMIPSCpu* context, uint32_t vf, uint32_t dest);
