#include "mips/MIPSCpu.h"
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include "codegen/CodeGen.h"
#include "mips/MIPSAnalysis.h"
#include "mips/MemoryMap_LSBF.h"

const char* const CMIPSCpu::GPR_NAMES[32] = {
    "R0", "AT", "V0", "V1", "A0", "A1", "A2", "A3", "T0", "T1", "T2", "T3", "T4", "T5", "T6", "T7",
    "S0", "S1", "S2", "S3", "S4", "S5", "S6", "S7", "T8", "T9", "K0", "K1", "GP", "SP", "FP", "RA",
};

const char* const CMIPSCpu::COP0_NAMES[32] = {
    "Index",      "Random",     "EntryLo0", "EntryLo1", "Context",  "PageMask", "Wired",      "*RESERVED*",
    "BadVAddr",   "Count",      "EntryHi",  "Compare",  "Status",   "Cause",    "EPC",        "PrevID",
    "Config",     "LLAddr",     "WatchLo",  "WatchHi",  "XContext", "CPCOND0",  "*RESERVED*", "*RESERVED*",
    "*RESERVED*", "*RESERVED*", "PErr",     "CacheErr", "TagLo",    "TagHi",    "ErrorEPC",   "*RESERVED*",
};

namespace
{
	// Kept out of line so that the compiler can't fold the test away from
	// the declared alignment of the type.
	bool IsAligned16(const void* address)
	{
		volatile uintptr_t value = reinterpret_cast<uintptr_t>(address);
		return (value & 15) == 0;
	}
}

// A misplaced object is exactly what this constructor looks for, so the
// sanitizer's own alignment check must not stop it first.
__attribute__((no_sanitize("alignment"))) CMIPSCpu::CMIPSCpu()
{
	// Generated code stores into the block with aligned 128-bit moves: a
	// misplaced context would fault much later, far from the cause.
	if(!IsAligned16(this) || static_cast<void*>(&state) != static_cast<void*>(this))
	{
		throw std::runtime_error("CPU context is not aligned on 16 bytes.");
	}
	memoryMap = std::make_unique<CMemoryMap_LSBF>();
	analysis = std::make_unique<CMIPSAnalysis>(this);
	ResetState();
}

CMIPSCpu::~CMIPSCpu() = default;

void CMIPSCpu::ResetState()
{
	memset(&state, 0, sizeof(state));
	state.delayedJumpAddr = 1;
	state.reserved2[0] = 1;
	state.reserved2[2] = 1;
	state.vf[0].w[3] = 0x3F800000;
}

void CMIPSCpu::ToggleBreakpoint(uint32_t address)
{
	auto position = breakpoints.find(address);
	if(position != breakpoints.end())
	{
		breakpoints.erase(position);
	}
	else
	{
		breakpoints.insert(address);
	}
}

bool CMIPSCpu::IsBreakpointAtPc() const
{
	return breakpoints.count(state.pc) != 0;
}

void CMIPSCpu::EnterException(uint32_t vector)
{
	// An exception taken in a delay slot returns to the branch.
	state.cop0[COP0_EPC] = (state.delayedJumpAddr != 1) ? state.pc - 4 : state.pc;
	state.cop0[COP0_STATUS] |= 2;
	state.delayedJumpAddr = 1;
	state.pc = vector;
	exceptionEntered = 1;
}

uint32_t CMIPSCpu::TranslateAddressDefault(CMIPSCpu*, uint32_t, uint32_t address)
{
	return address & 0x1FFFFFFF;
}

const CMIPSCpu::ADDRESSTRANSLATION CMIPSCpu::DEFAULT_TRANSLATION = {nullptr, 0, 0x1FFFFFFF};

uint32_t CMIPSCpu::TranslateAddressWith(const ADDRESSTRANSLATION& translation, uint32_t address)
{
	return CCodeGen::MapWindowsValue(translation.windows, translation.windowCount, translation.mask, address);
}

void CMIPSCpu::DefaultSysCallHandler(CMIPSCpu*)
{
	printf("MIPS: Unhandled SYSCALL encountered.\r\n");
}

int32_t CMIPSCpu::GetBranchOffset(uint32_t instruction)
{
	return static_cast<int32_t>(static_cast<int16_t>(instruction & 0xFFFF)) * 4;
}
