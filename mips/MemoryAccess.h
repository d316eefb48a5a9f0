#pragma once

#include <cstdint>

class CMIPSCpu;

// Host functions that generated code calls for guest loads and stores
// (cdecl, 32-bit arguments and results). Addresses are physical, already
// translated. None of them lets an exception escape: failures of handler
// regions go back to the block runner (CBlockRunner::Guard).

uint32_t MemoryAccess_GetByte(CMIPSCpu* context, uint32_t address);
uint32_t MemoryAccess_GetHalf(CMIPSCpu* context, uint32_t address);
uint32_t MemoryAccess_GetWord(CMIPSCpu* context, uint32_t address);
void MemoryAccess_SetByte(CMIPSCpu* context, uint32_t value, uint32_t address);
void MemoryAccess_SetHalf(CMIPSCpu* context, uint32_t value, uint32_t address);
void MemoryAccess_SetWord(CMIPSCpu* context, uint32_t value, uint32_t address);

// Unaligned loads and stores on general register registerNumber (its low
// five bits) of the context. Register 0 reads as zero and is never written.
void MemoryAccess_LWL(uint32_t address, uint32_t registerNumber, CMIPSCpu* context);
void MemoryAccess_LWR(uint32_t address, uint32_t registerNumber, CMIPSCpu* context);
void MemoryAccess_LDL(uint32_t address, uint32_t registerNumber, CMIPSCpu* context);
void MemoryAccess_LDR(uint32_t address, uint32_t registerNumber, CMIPSCpu* context);
void MemoryAccess_SWL(uint32_t address, uint32_t registerNumber, CMIPSCpu* context);
void MemoryAccess_SWR(uint32_t address, uint32_t registerNumber, CMIPSCpu* context);
void MemoryAccess_SDL(uint32_t address, uint32_t registerNumber, CMIPSCpu* context);
void MemoryAccess_SDR(uint32_t address, uint32_t registerNumber, CMIPSCpu* context);
