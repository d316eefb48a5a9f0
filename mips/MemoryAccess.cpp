/*
 * Carries out guest loads and stores for generated code by forwarding them to the context's memory
 * map. Each entry point does its work inside CBlockRunner::Guard, so an exception from the map
 * ends the access there. The plain accessors move one unit, while the left and right forms read
 * the aligned word or doubleword around the address and merge it with a register by mask and
 * shift. The left form handles the bytes from the aligned start up to the address, the right form
 * those from the address to the unit's end.
 */
#include "mips/MemoryAccess.h"
#include "codegen/BlockRunner.h"
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"

static_assert(sizeof(void*) == 4, "generated code passes pointers as 32-bit arguments");

namespace
{
	uint64_t ReadRegister64(CMIPSCpu* context, uint32_t reg)
	{
		const MIPSQWORD& value = context->state.gpr[reg];
		// Register 0 yields zero whatever its storage holds.
		return (reg == 0) ? 0 : (static_cast<uint64_t>(value.w[1]) << 32) | value.w[0];
	}

	void WriteRegister64(CMIPSCpu* context, uint32_t reg, uint64_t value)
	{
		if(reg == 0)
		{
			return;
		}
		// Only the two low words change; anything else in the register is left as it was.
		context->state.gpr[reg].w[0] = static_cast<uint32_t>(value);
		context->state.gpr[reg].w[1] = static_cast<uint32_t>(value >> 32);
	}

	// The merged low word, sign-extended into the second word.
	void WriteRegister32Extended(CMIPSCpu* context, uint32_t reg, uint32_t value)
	{
		// The signed casts copy bit 31 upwards: 0x80000000 is stored as 0xFFFFFFFF80000000.
		WriteRegister64(context, reg, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value))));
	}

	uint64_t ReadDouble(CMemoryMap& memoryMap, uint32_t address)
	{
		// Composed from two word reads, with the lower address giving the low half.
		uint64_t low = memoryMap.GetWord(address);
		uint64_t high = memoryMap.GetWord(address + 4);
		return (high << 32) | low;
	}

	void WriteDouble(CMemoryMap& memoryMap, uint32_t address, uint64_t value)
	{
		// These are two separate writes: if the second one throws, the first has already taken
		// effect.
		memoryMap.SetWord(address, static_cast<uint32_t>(value));
		memoryMap.SetWord(address + 4, static_cast<uint32_t>(value >> 32));
	}
}

uint32_t MemoryAccess_GetByte(CMIPSCpu* context, uint32_t address)
{
	// The byte is widened with zeros, so 0x80 comes back as 0x00000080; no sign extension happens
	// here.
	return CBlockRunner::Guard([&]() -> uint32_t { return context->memoryMap->GetByte(address); });
}

uint32_t MemoryAccess_GetHalf(CMIPSCpu* context, uint32_t address)
{
	return CBlockRunner::Guard([&]() -> uint32_t { return context->memoryMap->GetHalf(address); });
}

uint32_t MemoryAccess_GetWord(CMIPSCpu* context, uint32_t address)
{
	return CBlockRunner::Guard([&]() -> uint32_t { return context->memoryMap->GetWord(address); });
}

void MemoryAccess_SetByte(CMIPSCpu* context, uint32_t value, uint32_t address)
{
	// Only the low eight bits are stored: 0x1234 writes 0x34.
	CBlockRunner::Guard([&]() { context->memoryMap->SetByte(address, static_cast<uint8_t>(value)); });
}

void MemoryAccess_SetHalf(CMIPSCpu* context, uint32_t value, uint32_t address)
{
	CBlockRunner::Guard([&]() { context->memoryMap->SetHalf(address, static_cast<uint16_t>(value)); });
}

void MemoryAccess_SetWord(CMIPSCpu* context, uint32_t value, uint32_t address)
{
	CBlockRunner::Guard([&]() { context->memoryMap->SetWord(address, value); });
}

// The masks and shifts are those of the MIPS IV definitions for a
// little-endian machine, with k the byte offset inside the aligned unit.

void MemoryAccess_LWL(uint32_t address, uint32_t registerNumber, CMIPSCpu* context)
{
	CBlockRunner::Guard(
	    [&]()
	    {
		    static const uint32_t keep[4] = {0x00FFFFFF, 0x0000FFFF, 0x000000FF, 0x00000000};
		    uint32_t reg = registerNumber & 31;
		    uint32_t k = address & 3;
		    uint32_t memory = context->memoryMap->GetWord(address & ~3U);
		    uint32_t value = static_cast<uint32_t>(ReadRegister64(context, reg));
		    // With k = 1, register 0xAABBCCDD and memory 0x44332211, the low half 0xCCDD stays and
		    // memory shifted left by 16 fills the top, giving 0x2211CCDD.
		    value = (value & keep[k]) | (memory << (24 - 8 * k));
		    // The register is written last, so a read that throws leaves it unchanged.
		    WriteRegister32Extended(context, reg, value);
	    });
}

// Completes LWL for an unaligned word: for address 0x1001, LWR at 0x1001 supplies the low three
// bytes and LWL at 0x1004 the top one. Each keeps the bytes the other loads, so either order
// works.
void MemoryAccess_LWR(uint32_t address, uint32_t registerNumber, CMIPSCpu* context)
{
	CBlockRunner::Guard(
	    [&]()
	    {
		    static const uint32_t keep[4] = {0x00000000, 0xFF000000, 0xFFFF0000, 0xFFFFFF00};
		    uint32_t reg = registerNumber & 31;
		    uint32_t k = address & 3;
		    uint32_t memory = context->memoryMap->GetWord(address & ~3U);
		    uint32_t value = static_cast<uint32_t>(ReadRegister64(context, reg));
		    // With k = 1, register 0xAABBCCDD and memory 0x44332211, the top byte 0xAA stays and
		    // the result is 0xAA443322.
		    value = (value & keep[k]) | (memory >> (8 * k));
		    WriteRegister32Extended(context, reg, value);
	    });
}

void MemoryAccess_LDL(uint32_t address, uint32_t registerNumber, CMIPSCpu* context)
{
	CBlockRunner::Guard(
	    [&]()
	    {
		    uint32_t reg = registerNumber & 31;
		    uint32_t k = address & 7;
		    uint64_t memory = ReadDouble(*context->memoryMap, address & ~7U);
		    // k = 7 replaces the whole register and needs its own case, because shifting a 64-bit
		    // value by 64 is undefined. With k = 2 the low five bytes are kept and memory shifted
		    // left by 40 fills the top three.
		    uint64_t keep = (k == 7) ? 0 : (~0ULL >> (8 * (k + 1)));
		    uint64_t value = (ReadRegister64(context, reg) & keep) | (memory << (56 - 8 * k));
		    WriteRegister64(context, reg, value);
	    });
}

void MemoryAccess_LDR(uint32_t address, uint32_t registerNumber, CMIPSCpu* context)
{
	CBlockRunner::Guard(
	    [&]()
	    {
		    uint32_t reg = registerNumber & 31;
		    uint32_t k = address & 7;
		    uint64_t memory = ReadDouble(*context->memoryMap, address & ~7U);
		    // Here k = 0 is the full load whose shift would be 64. With k = 3 the top three bytes
		    // are kept and memory supplies the low five.
		    uint64_t keep = (k == 0) ? 0 : (~0ULL << (64 - 8 * k));
		    uint64_t value = (ReadRegister64(context, reg) & keep) | (memory >> (8 * k));
		    WriteRegister64(context, reg, value);
	    });
}

void MemoryAccess_SWL(uint32_t address, uint32_t registerNumber, CMIPSCpu* context)
{
	CBlockRunner::Guard(
	    [&]()
	    {
		    static const uint32_t keep[4] = {0xFFFFFF00, 0xFFFF0000, 0xFF000000, 0x00000000};
		    uint32_t k = address & 3;
		    uint32_t aligned = address & ~3U;
		    uint32_t value = static_cast<uint32_t>(ReadRegister64(context, registerNumber & 31));
		    // The aligned word is read even for k = 3, where none of it is kept, so a handler
		    // region sees a read before each such store.
		    uint32_t memory = context->memoryMap->GetWord(aligned);
		    // With k = 1, register 0xAABBCCDD and memory 0x44332211, the register's top half lands
		    // in the low half: 0x4433AABB.
		    memory = (memory & keep[k]) | (value >> (24 - 8 * k));
		    context->memoryMap->SetWord(aligned, memory);
	    });
}

void MemoryAccess_SWR(uint32_t address, uint32_t registerNumber, CMIPSCpu* context)
{
	CBlockRunner::Guard(
	    [&]()
	    {
		    static const uint32_t keep[4] = {0x00000000, 0x000000FF, 0x0000FFFF, 0x00FFFFFF};
		    uint32_t k = address & 3;
		    uint32_t aligned = address & ~3U;
		    uint32_t value = static_cast<uint32_t>(ReadRegister64(context, registerNumber & 31));
		    uint32_t memory = context->memoryMap->GetWord(aligned);
		    // With k = 1 and the same values as in SWL, the lowest memory byte 0x11 stays and the
		    // result is 0xBBCCDD11.
		    memory = (memory & keep[k]) | (value << (8 * k));
		    context->memoryMap->SetWord(aligned, memory);
	    });
}

void MemoryAccess_SDL(uint32_t address, uint32_t registerNumber, CMIPSCpu* context)
{
	CBlockRunner::Guard(
	    [&]()
	    {
		    uint32_t k = address & 7;
		    uint32_t aligned = address & ~7U;
		    uint64_t value = ReadRegister64(context, registerNumber & 31);
		    uint64_t memory = ReadDouble(*context->memoryMap, aligned);
		    // The mask keeps the bytes above the address. With k = 2 the upper five stay and the
		    // register's top three bytes go into the lower three; k = 7 avoids a shift by 64.
		    uint64_t keep = (k == 7) ? 0 : (~0ULL << (8 * (k + 1)));
		    memory = (memory & keep) | (value >> (56 - 8 * k));
		    WriteDouble(*context->memoryMap, aligned, memory);
	    });
}

void MemoryAccess_SDR(uint32_t address, uint32_t registerNumber, CMIPSCpu* context)
{
	CBlockRunner::Guard(
	    [&]()
	    {
		    uint32_t k = address & 7;
		    uint32_t aligned = address & ~7U;
		    uint64_t value = ReadRegister64(context, registerNumber & 31);
		    uint64_t memory = ReadDouble(*context->memoryMap, aligned);
		    // The mask keeps the bytes below the address. With k = 3 the lower three stay and the
		    // register's low five bytes go above them; k = 0 avoids a shift by 64.
		    uint64_t keep = (k == 0) ? 0 : (~0ULL >> (64 - 8 * k));
		    memory = (memory & keep) | (value << (8 * k));
		    WriteDouble(*context->memoryMap, aligned, memory);
	    });
}
